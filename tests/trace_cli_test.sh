#!/usr/bin/env bash
# `kov trace` from the outside: output format, exit codes and error messages.
# Usage: KOV=path/to/kov trace_cli_test.sh FIXTURE_DIR
set -u
fixtures=$1
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

run help 0 trace --help
grep -q -- '--ticks' "$tmp/help.out" || fail "help: no --ticks"

run demo 0 trace "$fixtures/demo.kov" --ticks 40
grep -v -q -E '^[0-9]+ [0-9a-f]{2} [0-9a-f]{2}$' "$tmp/demo.out" && fail "demo: a line not of the form 'T RR VV'"
[ -s "$tmp/demo.err" ] && fail "demo: stderr not empty"
[ "$(grep -c '^0 ' "$tmp/demo.out")" -eq 217 ] || fail "demo: StartModule did not make 217 writes"
[ "$(tail -n 1 "$tmp/demo.out" | cut -d' ' -f1)" -le 40 ] || fail "demo: writes after tick 40"
[ "$(sed -n 215,217p "$tmp/demo.out" | tr '\n' ,)" = "0 01 20,0 08 00,0 bd 00," ] || fail "demo: global register writes"
run default 0 trace "$fixtures/demo.kov"
run ticks500 0 trace "$fixtures/demo.kov" --ticks 500
cmp -s "$tmp/default.out" "$tmp/ticks500.out" || fail "default: not 500 ticks"
run ticks1000 0 trace "$fixtures/demo.kov" --ticks 1000
cmp -s "$tmp/default.out" "$tmp/ticks1000.out" && fail "1000 ticks trace no more than 500"
cmp -s "$tmp/default.out" <(head -n "$(wc -l <"$tmp/default.out")" "$tmp/ticks1000.out") ||
    fail "the first 500 ticks differ between runs"

# What the player would refuse is refused before it starts (exit 2, nothing traced): a signature
# other than "KOV " (in the person's words, never the player's status number) and a version other
# than 0x10. Without an OPL2 the player does not start: the machine lacks the chip, exit 1.
printf 'KOX by VELNORA!!\x10\x04\x00\x01\x00' >"$tmp/sig.kov"
head -c 64 /dev/zero >>"$tmp/sig.kov"
run signature 2 trace "$tmp/sig.kov"
[ -s "$tmp/signature.out" ] && fail "signature: traced a module that is refused"
[ "$(wc -l <"$tmp/signature.err")" -eq 1 ] || fail "signature: not one line on stderr"
grep -q -F 'sig.kov: not a KOV module: its first four bytes are "KOX ", not "KOV "' "$tmp/signature.err" ||
    fail "signature: $(cat "$tmp/signature.err")"
{ printf 'KOV by VELNORA!!\x11'; tail -c +18 "$fixtures/demo.kov"; } >"$tmp/version.kov"
run version 2 trace "$tmp/version.kov"
grep -q -F "version.kov: offset 16: the module's version is 0x11; the player plays version 0x10 only" \
    "$tmp/version.err" || fail "version: $(cat "$tmp/version.err")"
run noopl 1 trace "$fixtures/demo.kov" --no-opl
[ -s "$tmp/noopl.out" ] && fail "noopl: output without a chip"
grep -q "demo.kov: no OPL2 answered at port 0x388" "$tmp/noopl.err" || fail "noopl: $(cat "$tmp/noopl.err")"
grep -q "status" "$tmp/noopl.err" && fail "noopl: the player's status number shown"

# Files that are not modules at all: exit 2 with the file named.
: >"$tmp/empty.kov"
{ printf 'KOV '; head -c 65533 /dev/zero | tr '\0' 'K'; } >"$tmp/big.kov"
cp "$fixtures/demo.kov" "$tmp/cut.kov" && truncate -s 100 "$tmp/cut.kov"
for case in "missing:$tmp/nothing-here.kov:cannot open" "empty:$tmp/empty.kov:empty" \
            "big:$tmp/big.kov:65,536" "cut:$tmp/cut.kov:offset " "dir:$tmp:"; do
    IFS=: read -r name file text <<<"$case"
    run "$name" 2 trace "$file"
    grep -q -F "$file" "$tmp/$name.err" || fail "$name: message does not name the file"
    grep -q -F "$text" "$tmp/$name.err" || fail "$name: message lacks '$text'"
    [ -s "$tmp/$name.out" ] && fail "$name: output on stdout"
done
# Tick counts outside 0..1,000,000 are refused with the range in plain numbers.
for ticks in -3 -1 1000001 99999999999999999999999999 x 1.5; do
    run badticks 2 trace "$fixtures/demo.kov" --ticks "$ticks"
    grep -q -F "0 to 1,000,000" "$tmp/badticks.err" || fail "--ticks $ticks: range not named ($(cat "$tmp/badticks.err"))"
    [ "$(wc -c <"$tmp/badticks.err")" -lt 300 ] || fail "--ticks $ticks: a message of $(wc -c <"$tmp/badticks.err") bytes"
done

# Output that cannot be written is a failure, not a success.
"$KOV" trace "$fixtures/demo.kov" >/dev/full 2>"$tmp/full.err"
code=$?
[ "$code" -eq 2 ] || fail "trace to /dev/full: exit $code"
grep -q "standard output" "$tmp/full.err" || fail "trace to /dev/full: $(cat "$tmp/full.err")"

# One line played at every tick: 14 entries of note and instrument (210 writes) take less than half
# the 50 Hz period on the slowest PC and play; 15 (225 writes) would leave the program too little
# time to scroll and see Esc, and 45 (675 writes, just inside the period) would as well: both are
# refused, naming the line and the time.
run heavy14 0 trace "$fixtures/heavy14.kov" --ticks 50
[ "$(grep -c '^50 ' "$tmp/heavy14.out")" -eq 210 ] || fail "heavy14: tick 50 did not make 210 writes"
run heavy15 2 trace "$fixtures/heavy15.kov" --ticks 1
grep -q "offset 97: pattern 0, line 0: its tick takes 10.6 ms on a 16 MHz 386SX (225 OPL2 writes" \
    "$tmp/heavy15.err" || fail "heavy15: $(cat "$tmp/heavy15.err")"
run storm45 2 trace "$fixtures/storm45.kov" --ticks 1
grep -q "offset 97: pattern 0, line 0: its tick takes .* (675 OPL2 writes" "$tmp/storm45.err" ||
    fail "storm45: $(cat "$tmp/storm45.err")"

[ "$failures" -eq 0 ] && echo "all kov trace checks passed"
exit "$failures"
