#!/usr/bin/env bash
# `kov render` and `kov opl-render` from the outside.
# Usage: KOV=path/to/kov render_cli_test.sh FIXTURE_DIR OPL_REF_DIR
set -u
fixtures=$1
oplref=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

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

"$KOV" render "$fixtures/demo.kov" -o "$tmp/demo.flac" --seconds 1 --rate 22050 2>"$tmp/err" || fail "flac: $(cat "$tmp/err")"
[ "$(head -c 4 "$tmp/demo.flac")" = "fLaC" ] || fail "flac: not a FLAC file"

# One pass of the demo at 50 ticks a second: pattern 0, 64 lines at speed 4 (256 ticks); pattern 1,
# lines 0-9 at speed 4 and 10-19 at speed 3 (70 ticks), then its line 20 breaks into the order
# list's jump back to position 0 on its first tick: 327 ticks, 6.54 s.
"$KOV" render "$fixtures/demo.kov" -o "$tmp/pass.wav" --rate 49716 2>"$tmp/err" || fail "pass: $(cat "$tmp/err")"
read -r frames rate peak <<<"$(wavinfo "$tmp/pass.wav")"
python3 -c "import sys; sys.exit(0 if abs($frames / 49716 - 6.54) < 0.02 else 1)" || fail "pass: $frames frames, not 6.54 s"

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
