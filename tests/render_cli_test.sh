#!/usr/bin/env bash
# `kov render` and `kov opl-render` from the outside.
# Usage: KOV=path/to/kov render_cli_test.sh FIXTURE_DIR OPL_REF_DIR
set -u
fixtures=$1
oplref=$2
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

# Prints "frames rate peak" of a WAV file.
wavinfo() {
    python3 - "$1" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
data = struct.unpack('<%dh' % n, w.readframes(n)) if n else ()
print(n, w.getframerate(), max((abs(x) for x in data), default=0))
PY
}

"$KOV" render "$fixtures/demo.kov" -o "$tmp/demo.wav" --seconds 3 2>"$tmp/err" || fail "render: $(cat "$tmp/err")"
read -r frames rate peak <<<"$(wavinfo "$tmp/demo.wav")"
[ "$rate" = 48000 ] || fail "render: rate $rate"
[ "$frames" -ge 143990 ] && [ "$frames" -le 144010 ] || fail "render: $frames frames for 3 s"
[ "$peak" -gt 1000 ] || fail "render: silent (peak $peak)"

"$KOV" render "$fixtures/demo.kov" -o "$tmp/again.wav" --seconds 3 2>"$tmp/err" || fail "again: $(cat "$tmp/err")"
cmp -s "$tmp/demo.wav" "$tmp/again.wav" || fail "two renders of the same module differ"

"$KOV" render "$fixtures/demo.kov" -o "$tmp/demo.flac" --seconds 1 --rate 22050 2>"$tmp/err" || fail "flac: $(cat "$tmp/err")"
[ "$(head -c 4 "$tmp/demo.flac")" = "fLaC" ] || fail "flac: not a FLAC file"

# One pass of the demo at 50 ticks a second: pattern 0, 64 lines at speed 4 (256 ticks); pattern 1,
# lines 0-9 at speed 4 and 10-19 at speed 3 (70 ticks), then its line 20 breaks into the order
# list's jump back to position 0 on its first tick (tick 327); the break waits Speed + 1 = 4 ticks
# for the next line, which would be position 0's line 0 again: the pass ends at tick 331, 6.62 s
# after the start (the first tick comes within one period of it).
"$KOV" render "$fixtures/demo.kov" -o "$tmp/pass.wav" --rate 49716 2>"$tmp/err" || fail "pass: $(cat "$tmp/err")"
read -r frames rate peak <<<"$(wavinfo "$tmp/pass.wav")"
python3 -c "import sys; sys.exit(0 if 6.60 <= $frames / 49716 <= 6.64 else 1)" || fail "pass: $frames frames, not 6.62 s"

# A song's last line is heard whole: speed 20 at 50 Hz, one pattern with a note on line 0, a key off
# on line 1 and a note on line 63. The pass is 64 lines of 20 ticks (25.6 s); line 63 sounds in its
# last 0.4 s.
python3 - "$tmp/last.kov" <<'PY'
import struct, sys
m = bytearray(b'KOV by VELNORA!!') + bytes([0x10, 20])
m += bytes([1, 0x21, 0x21, 0x10, 0x10, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00]) + b'\x00'
m += bytes([1, 0])
table = len(m)
m += bytes(64)
struct.pack_into('<H', m, table, len(m))
m += bytes([0, 0x80, 0x49, 0x10, 1, 0x80, 0x0F, 0x00, 0x80 | 63, 0x80, 0x4C, 0x10])
open(sys.argv[1], 'wb').write(m)
PY
"$KOV" render "$tmp/last.kov" -o "$tmp/last.wav" --rate 8000 2>"$tmp/err" || fail "last line: $(cat "$tmp/err")"
python3 - "$tmp/last.wav" <<'PY' || fail "last line: not heard whole"
import struct, sys, wave
w = wave.open(sys.argv[1])
n = w.getnframes()
s = struct.unpack('<%dh' % n, w.readframes(n))
assert abs(n / 8000 - 25.6) < 0.05, n / 8000
tail = s[-int(0.3 * 8000):]
assert max(abs(x) for x in tail) > 1000, max(abs(x) for x in tail)
PY

# A pass longer than the 10-minute cap stops there, with a warning: speed 31 at the normal rate is
# 109 s a pattern, six patterns in the order list.
python3 - "$tmp/long.kov" <<'PY'
import sys
m = bytearray(b'KOV by VELNORA!!') + bytes([0x10, 0x40 | 31, 0]) + bytes([6, 0, 0, 0, 0, 0, 0]) + bytes(64)
open(sys.argv[1], 'wb').write(m)
PY
"$KOV" render "$tmp/long.kov" -o "$tmp/long.wav" --rate 8000 2>"$tmp/err" || fail "long: $(cat "$tmp/err")"
grep -q "longer than 10 minutes" "$tmp/err" || fail "long: no warning ($(cat "$tmp/err"))"
read -r frames rate peak <<<"$(wavinfo "$tmp/long.wav")"
[ "$frames" -ge 4799980 ] && [ "$frames" -le 4800020 ] || fail "long: $frames frames, not 600 s"

# WAV on standard output, and a failure to write it.
"$KOV" render "$fixtures/demo.kov" -o - --seconds 1 >"$tmp/stdout.wav" 2>"$tmp/err" || fail "-o -: $(cat "$tmp/err")"
read -r frames rate peak <<<"$(wavinfo "$tmp/stdout.wav")"
[ "$frames" -eq 48000 ] || fail "-o -: $frames frames"
"$KOV" render "$fixtures/demo.kov" -o - --seconds 1 >/dev/full 2>"$tmp/err"
[ $? -eq 2 ] || fail "-o - to /dev/full should exit 2"
grep -q "standard output" "$tmp/err" || fail "-o - to /dev/full: $(cat "$tmp/err")"

for bad in "--seconds nan" "--seconds inf" "--seconds 0" "--seconds -1" "--seconds 3601" "--rate 7999" "--rate x"; do
    # shellcheck disable=SC2086
    "$KOV" render "$fixtures/demo.kov" -o "$tmp/bad.wav" $bad 2>"$tmp/err"
    [ $? -eq 2 ] || fail "'$bad' should exit 2"
    [ "$(wc -c <"$tmp/err")" -lt 300 ] || fail "'$bad': a message of $(wc -c <"$tmp/err") bytes"
done
[ -e "$tmp/bad.wav" ] && fail "a refused command wrote a file"

"$KOV" render "$fixtures/demo.kov" -o "$tmp/x.mp3" 2>"$tmp/err"
[ $? -eq 2 ] || fail "unknown extension should exit 2"
grep -q "x.mp3" "$tmp/err" || fail "unknown extension: file not named"
[ -n "$(ls "$tmp" | grep -e 'x.mp3')" ] && fail "a failed render left a file"
"$KOV" render "$tmp/none.kov" -o "$tmp/y.wav" 2>/dev/null
[ $? -eq 2 ] || fail "missing module should exit 2"
[ -e "$tmp/y.wav" ] && fail "missing module left an output file"

# opl-render makes the same file as the reference renders, header and samples, byte for byte.
for script in "$oplref"/*.txt; do
    name=$(basename "$script" .txt)
    "$KOV" opl-render "$script" -o "$tmp/$name.wav" 2>"$tmp/err" || fail "opl-render $name: $(cat "$tmp/err")"
    cmp -s "$tmp/$name.wav" "$oplref/$name.ymfm.wav" || fail "opl-render $name: differs from the reference render"
done
printf 'rate 49716\nlength x\n' >"$tmp/bad.txt"
"$KOV" opl-render "$tmp/bad.txt" -o "$tmp/bad.wav" 2>"$tmp/err"
[ $? -eq 2 ] || fail "bad script should exit 2"
grep -q "bad.txt:2" "$tmp/err" || fail "bad script: message lacks file:line ($(cat "$tmp/err"))"

[ "$failures" -eq 0 ] && echo "all kov render checks passed"
exit "$failures"
