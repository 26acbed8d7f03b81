#!/usr/bin/env bash
# `kov view --headless` from the outside: the frame trace, the screenshot, exit codes.
# Usage: KOV=path/to/kov view_cli_test.sh
set -u
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

"$KOV" view --headless --keys 0:50,30:d0,60:01 --trace --screenshot "$tmp/shot.png" >"$tmp/trace" 2>"$tmp/err"
code=$?
[ "$code" -eq 0 ] || fail "view: exit $code ($(cat "$tmp/err"))"
grep -v -q -E '^[0-9]+ [0-9a-f]{2} [0-9]+ [0-9]+$' "$tmp/trace" && fail "trace: a line not of the form 'F K SA PRS'"
[ "$(cut -d' ' -f1 "$tmp/trace" | tr '\n' ' ')" = "$(seq -s ' ' 0 $(($(wc -l <"$tmp/trace") - 1))) " ] ||
    fail "trace: iterations not numbered 0, 1, 2, ..."
[ "$(head -n 1 "$tmp/trace")" = "0 50 0 1" ] || fail "trace: first line is '$(head -n 1 "$tmp/trace")'"
[ "$(tail -n 1 "$tmp/trace" | cut -d' ' -f2)" = "d0" ] || fail "trace: the last frame did not read the release"
# PNG signature and IHDR: 720 x 400.
[ "$(head -c 8 "$tmp/shot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "screenshot: not a PNG"
[ "$(head -c 24 "$tmp/shot.png" | tail -c 8 | od -An -tx1 | tr -d ' \n')" = "000002d000000190" ] ||
    fail "screenshot: not 720x400"

"$KOV" view --headless --keys 0:01 >"$tmp/quiet" 2>&1 || fail "view without --trace failed"
[ -s "$tmp/quiet" ] && fail "view without --trace printed something"

for keys in "5" "x:50" "5:" "5:123" "5:zz" "1:50,,2:01" "-1:50"; do
    "$KOV" view --headless --keys "$keys" >"$tmp/out" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 2 ] || fail "keys '$keys': exit $code, expected 2"
    grep -q -- "--keys" "$tmp/err" || fail "keys '$keys': message does not name --keys"
done
# Without Esc the run ends by itself, through the program's own Esc path (exit 0): at --frames,
# after --seconds, or 701 frames (10 s) after the last key event. Start-up (the OPL2 test's 80 ms
# among it) takes the first few of those frames, so the loop runs a few iterations fewer.
for case in "frames|--frames 50|50" "seconds|--seconds 1|71" "default|--keys 0:50,10:d0|711"; do
    IFS='|' read -r name args expected <<<"$case"
    # shellcheck disable=SC2086
    "$KOV" view --headless $args --trace >"$tmp/$name" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 0 ] || fail "$name: exit $code ($(cat "$tmp/err"))"
    lines=$(wc -l <"$tmp/$name")
    [ "$lines" -ge $((expected - 10)) ] && [ "$lines" -le "$expected" ] ||
        fail "$name: $lines iterations, expected a few fewer than $expected frames"
done
for bad in "--frames 0" "--frames 1000001" "--seconds nan" "--seconds inf" "--seconds -1" "--keys 90294642912013:01" \
           "--frames 5 --seconds 1"; do
    # shellcheck disable=SC2086
    "$KOV" view --headless $bad >"$tmp/out" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 2 ] || fail "'$bad': exit $code, expected 2"
    [ "$(wc -c <"$tmp/err")" -lt 300 ] || fail "'$bad': a message of $(wc -c <"$tmp/err") bytes"
done
"$KOV" view --headless --keys 0:01 --trace >/dev/full 2>"$tmp/err"
[ $? -eq 2 ] || fail "trace to /dev/full should exit 2"
grep -q "standard output" "$tmp/err" || fail "trace to /dev/full: $(cat "$tmp/err")"

"$KOV" view --keys 0:01 >/dev/null 2>"$tmp/err"
[ $? -eq 2 ] || fail "view without --headless should exit 2"
"$KOV" view --headless --keys 0:01 --screenshot "$tmp/no/such/dir/x.png" 2>"$tmp/err"
[ $? -eq 2 ] || fail "screenshot into a missing folder should exit 2"
grep -q "x.png" "$tmp/err" || fail "screenshot error does not name the file"

# A picture and a module of one's own. Every cell an 'A' on blue: the top-left dot of the
# screenshot is the cell's background, blue (0x0000AA). (The first pixel of a PNG's first row is
# stored as it is, whatever filter the row has.)
python3 -c 'import sys; sys.stdout.buffer.write(b"A\x1f" * 8000)' >"$tmp/blue.scr"
"$KOV" view --headless --frames 20 --screen "$tmp/blue.scr" --module "$(dirname "$0")/fixtures/demo.kov" \
    --screenshot "$tmp/blue.png" 2>"$tmp/err" || fail "--screen/--module: $(cat "$tmp/err")"
python3 - "$tmp/blue.png" <<'PY' || fail "--screen: the picture shown is not the file's"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
idat, pos = b"", 8
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
first = zlib.decompress(idat)[1:4]
assert first == b"\x00\x00\xaa", first
PY
while IFS='|' read -r args want; do
    # shellcheck disable=SC2086
    "$KOV" view --headless --frames 5 $args >"$tmp/out" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 2 ] || fail "view $args: exit $code, expected 2"
    grep -q -- "$want" "$tmp/err" || fail "view $args: $(cat "$tmp/err")"
done <<EOF_CASES
--screen $tmp/missing.scr|missing.scr: cannot open
--screen $tmp|is a folder
--screen $(dirname "$0")/fixtures/demo.kov|demo.kov: not a picture this program reads
--module $tmp/blue.scr|blue.scr: not a KOV module
--module $tmp/missing.kov|missing.kov: cannot open
EOF_CASES

# --screenshot - is standard output (the file's bytes, no file named "-"); with --trace, which
# writes there too, it is refused.
(cd "$tmp" && "$KOV" view --headless --frames 20 --screenshot - >"$tmp/stdout.png") || fail "--screenshot -: exit $?"
"$KOV" view --headless --frames 20 --screenshot "$tmp/file.png" || fail "--screenshot to a file"
cmp -s "$tmp/stdout.png" "$tmp/file.png" || fail "--screenshot -: not the file's bytes"
[ -e "$tmp/-" ] && fail "--screenshot -: made a file named -"
run trace_and_png 2 view --headless --frames 20 --trace --screenshot -
grep -q "both write to standard output" "$tmp/trace_and_png.err" || fail "--trace --screenshot -: $(cat "$tmp/trace_and_png.err")"
[ -s "$tmp/trace_and_png.out" ] && fail "--trace --screenshot -: wrote to standard output before refusing"

[ "$failures" -eq 0 ] && echo "all kov view checks passed"
exit "$failures"
