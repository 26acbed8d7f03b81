#!/usr/bin/env bash
# `kov pack` from the outside: what it writes, the ice flag (asked for or from SAUCE), the module's
# text source, and its refusals, each of which exits 2 and leaves no file behind.
# Usage: KOV=path/to/kov pack_cli_test.sh FIXTURES
set -u
fixtures=$1
# shellcheck source=../cli_test_lib.sh
. "$(dirname "$0")/../cli_test_lib.sh"

python3 - "$tmp" <<'FILES'
import sys, pathlib
tmp = pathlib.Path(sys.argv[1])
# A raw screen: 100 rows of 80 cells.
(tmp / "art.scr").write_bytes(bytes((i * 7) % 256 for i in range(16000)))
(tmp / "short.scr").write_bytes(bytes(100))
# An ANSI picture with bit 7 in use (blink / bright background 4), with and without SAUCE's iCE flag.
art = b"\x1b[0;5;44;33mbright?\x1b[0m plain\r\n"
def sauce(tflags):
    record = b"SAUCE00" + b"title".ljust(35) + b"author".ljust(20) + b"group".ljust(20)
    record += b"20261213" + len(art).to_bytes(4, "little") + bytes([1, 1])
    record += (80).to_bytes(2, "little") + (1).to_bytes(2, "little") + bytes(4)
    record += bytes([0, tflags]) + bytes(22)
    assert len(record) == 128
    return b"\x1a" + record
(tmp / "ice.ans").write_bytes(art + sauce(1))
(tmp / "blink.ans").write_bytes(art + sauce(0))
FILES
demo=$fixtures/demo.kov
printf 'XOV ' >"$tmp/badsig.kov" && tail -c +5 "$demo" >>"$tmp/badsig.kov"
head -c 20 "$demo" >"$tmp/truncated.kov"
: >"$tmp/empty.kov"
# Well formed, but too large for the segment beside the program.
{ cat "$demo"; head -c 50000 /dev/zero; } >"$tmp/large.kov"
printf 'speed 4\nrate 50\nthis is not a line of a module\n' >"$tmp/broken.txt"
: >"$tmp/afile"

# ---- What it writes ------------------------------------------------------------------------------
"$KOV" pack --screen "$tmp/art.scr" --module "$demo" -o "$tmp/A.COM" 2>"$tmp/err" ||
    fail "pack: exit $? ($(cat "$tmp/err"))"
size=$(stat -c %s "$demo")
cmp -s <(tail -c "$size" "$tmp/A.COM") "$demo" || fail "the module is not the end of the program"
python3 - "$tmp/A.COM" "$tmp/art.scr" <<'CHECK' || fail "the picture is not in the program"
import sys
program, screen = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
sys.exit(0 if program.count(screen) == 1 else 1)
CHECK

# The module's text source makes the same program as the module.
"$KOV" dump "$demo" -o "$tmp/demo.txt" || fail "kov dump failed"
"$KOV" pack --screen "$tmp/art.scr" --module "$tmp/demo.txt" -o "$tmp/T.COM" 2>"$tmp/err" ||
    fail "pack from the source: exit $? ($(cat "$tmp/err"))"
cmp -s "$tmp/A.COM" "$tmp/T.COM" || fail "the module's source packs into another program than the module"

# --ice changes one byte; SAUCE's iCE flag sets it by itself, and only then.
"$KOV" pack --screen "$tmp/art.scr" --module "$demo" -o "$tmp/I.COM" --ice || fail "pack --ice failed"
[ "$(cmp -l "$tmp/A.COM" "$tmp/I.COM" | wc -l)" = 1 ] || fail "--ice does not change exactly one byte"
"$KOV" pack --screen "$tmp/ice.ans" --module "$demo" -o "$tmp/S.COM" || fail "pack of ice.ans failed"
"$KOV" pack --screen "$tmp/ice.ans" --module "$demo" -o "$tmp/SI.COM" --ice || fail "pack of ice.ans --ice failed"
"$KOV" pack --screen "$tmp/blink.ans" --module "$demo" -o "$tmp/B.COM" || fail "pack of blink.ans failed"
cmp -s "$tmp/S.COM" "$tmp/SI.COM" || fail "SAUCE's iCE flag did not turn --ice on"
[ "$(cmp -l "$tmp/S.COM" "$tmp/B.COM" | wc -l)" = 1 ] || fail "without SAUCE's iCE flag the program is not the blinking one"

# ---- kov view --ice: the same program on the simulated PC ----------------------------------------
# The raw screen has attribute bit 7 in half its cells: blink off changes the picture.
"$KOV" view --headless --screen "$tmp/art.scr" --module "$demo" --keys 1:01 --screenshot "$tmp/blink.png" ||
    fail "view: exit $?"
"$KOV" view --headless --ice --screen "$tmp/art.scr" --module "$demo" --keys 1:01 --screenshot "$tmp/ice.png" ||
    fail "view --ice: exit $?"
cmp -s "$tmp/blink.png" "$tmp/ice.png" && fail "view --ice shows the same picture as with blink"
rm -f "$tmp/blink.png" "$tmp/ice.png"

# ---- Refusals: exit 2, the message names the file and the fault, nothing written -------------------
rm -f "$tmp/err"
before=$(ls -A "$tmp" | sort)
for case in \
    "missing screen|--screen $tmp/none.scr --module $demo -o $tmp/OUT.COM|none.scr" \
    "missing module|--screen $tmp/art.scr --module $tmp/none.kov -o $tmp/OUT.COM|none.kov" \
    "short screen|--screen $tmp/short.scr --module $demo -o $tmp/OUT.COM|short.scr" \
    "bad signature|--screen $tmp/art.scr --module $tmp/badsig.kov -o $tmp/OUT.COM|badsig.kov: not a KOV module: its first four bytes are \"XOV \"" \
    "truncated module|--screen $tmp/art.scr --module $tmp/truncated.kov -o $tmp/OUT.COM|truncated.kov: offset" \
    "empty module|--screen $tmp/art.scr --module $tmp/empty.kov -o $tmp/OUT.COM|empty.kov: the file is empty" \
    "broken source|--screen $tmp/art.scr --module $tmp/broken.txt -o $tmp/OUT.COM|broken.txt:3:" \
    "too large|--screen $tmp/art.scr --module $tmp/large.kov -o $tmp/OUT.COM|large.kov: the module is 50,183 bytes" \
    "no folder|--screen $tmp/art.scr --module $demo -o $tmp/nowhere/OUT.COM|nowhere/OUT.COM" \
    "folder in the way|--screen $tmp/art.scr --module $demo -o $tmp/afile/OUT.COM|afile/OUT.COM" \
    "a folder as output|--screen $tmp/art.scr --module $demo -o $fixtures|$fixtures" \
    "no output|--screen $tmp/art.scr --module $demo|--output"; do
    IFS='|' read -r name args expected <<<"$case"
    # shellcheck disable=SC2086
    "$KOV" pack $args >"$tmp/out" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 2 ] || fail "$name: exit $code, expected 2 ($(cat "$tmp/err"))"
    grep -q -F -- "$expected" "$tmp/err" || fail "$name: the message does not say '$expected': $(cat "$tmp/err")"
    rm -f "$tmp/out" "$tmp/err"
    [ "$(ls -A "$tmp" | sort)" = "$before" ] || fail "$name: left $(comm -13 <(echo "$before") <(ls -A "$tmp" | sort) | tr '\n' ' ')"
done
# A refused pack leaves an existing program as it was.
cp "$tmp/A.COM" "$tmp/keep.COM"
"$KOV" pack --screen "$tmp/art.scr" --module "$tmp/large.kov" -o "$tmp/A.COM" 2>/dev/null && fail "too large: packed"
cmp -s "$tmp/A.COM" "$tmp/keep.COM" || fail "a refused pack changed the program at -o"

# "-" is standard output: the program's bytes, and no file named "-".
(cd "$tmp" && "$KOV" pack --screen art.scr --module "$demo" -o - >"$tmp/stdout.COM") || fail "-o -: exit $?"
cmp -s "$tmp/stdout.COM" "$tmp/keep.COM" || fail "-o -: not the program written to a file"
[ -e "$tmp/-" ] && fail "-o -: made a file named -"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "kov pack: all checks passed"
