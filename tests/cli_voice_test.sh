#!/usr/bin/env bash
# kov's own voice on the command line: every usage error is one line, "kov COMMAND: ...", exit 2;
# a mistyped option of any command, or a mistyped command, gets the name it was meant to be; kov
# help [COMMAND], -V and --version; every --help names values in words (FILE, N, SECONDS), never
# CLI11's type names, fits 80 columns and ends with examples, and each example runs as written.
# Usage: KOV=path/to/kov cli_voice_test.sh FIXTURE_DIR PICTURE_SOURCE CAN_PACK
# (CAN_PACK 0: this build has no DOS program to pack, and pack's examples are not run.)
set -u
fixtures=$1
picture_source=$2
can_pack=$3
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

# What the examples name, in a folder of their own.
work=$tmp/work
mkdir "$work"
cp "$fixtures/demo.kov" "$work/song.kov"
"$KOV" dump "$work/song.kov" -o "$work/song.txt" || fail "setup: kov dump"
cp "$picture_source" "$work/picture.txt"
printf '\033[1;33;44mkovview\033[0m\r\n' >"$work/art.ans"
printf 'rate 49716\nlength 4972\n0 20 01\n0 40 10\n0 60 f0\n0 80 77\n0 a0 98\n0 b0 31\n' >"$work/chip.txt"

# The commands, as kov help lists them.
mapfile -t commands < <("$KOV" help | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ "${#commands[@]}" -ge 10 ] || fail "kov help lists ${#commands[@]} commands: ${commands[*]}"

# Usage errors: ARGUMENTS|WHAT THE MESSAGE SAYS after its prefix (@ is the scratch folder, DEMO a
# module). Each exits 2 with one line on standard error, "kov COMMAND: " or "kov: " first.
# Every command has a mistyped option here, each meant for one of its own.
typo_rows=$(
    cat <<'TABLE'
trace DEMO --tick 5|unknown option '--tick'; did you mean '--ticks'?
view --headless --screem @/art.ans|unknown option '--screem'; did you mean '--screen'?
render --rat 44100 DEMO -o @/x.wav|unknown option '--rat'; did you mean '--rate'?
opl-render @/chip.txt --outptu @/x.wav|unknown option '--outptu'; did you mean '--output'?
play DEMO --lop|unknown option '--lop'; did you mean '--loop'?
screenshot @/art.ans -o @/x.png --ful|unknown option '--ful'; did you mean '--full'?
info DEMO --JSON|unknown option '--JSON'; did you mean '--json'?
dump DEMO --ouptut @/x.txt|unknown option '--ouptut'; did you mean '--output'?
pack --screen @/art.ans --modul DEMO -o @/x.com|unknown option '--modul'; did you mean '--module'?
build @/song.txt --outptu @/x.kov|unknown option '--outptu'; did you mean '--output'?
build @/song.txt -o @/x.kov --modle|unknown option '--modle'; did you mean '--module'?
help --hlep|unknown option '--hlep'; did you mean '--help'?
TABLE
)
while IFS='|' read -r args want; do
    [ -z "$args" ] && continue
    args=${args//@/$tmp/work}
    args=${args//DEMO/$fixtures/demo.kov}
    want=${want//@/$tmp/work}
    want=${want//DEMO/$fixtures/demo.kov}
    read -r first _ <<<"$args"
    prefix="kov: "
    for c in "${commands[@]}"; do [ "$first" = "$c" ] && prefix="kov $c: "; done
    # shellcheck disable=SC2086
    "$KOV" $args >"$tmp/out" 2>"$tmp/err"
    code=$?
    [ "$code" -eq 2 ] || fail "kov $args: exit $code, expected 2"
    [ -s "$tmp/out" ] && fail "kov $args: output on standard output"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "kov $args: not one line: $(cat "$tmp/err")"
    [ "$(head -c ${#prefix} "$tmp/err")" = "$prefix" ] || fail "kov $args: not '$prefix...': $(cat "$tmp/err")"
    grep -qF -- "$want" "$tmp/err" || fail "kov $args: '$(cat "$tmp/err")' does not say '$want'"
done <<TABLE
$typo_rows
-v|kov: unknown option '-v'; did you mean '-V'?
--Help|kov: unknown option '--Help'; did you mean '--help'?
render -rate 8000 DEMO -o @/x.wav|unknown option '-rate'; did you mean '--rate'?
render DEMO -o @/x.wav --bogus|unknown option '--bogus' (the options of render are --help, --output
--json info DEMO|unknown option '--json' (the options of kov are --help and --version; a command's own options go after its name)
tarce DEMO|kov: unknown command 'tarce'; did you mean 'trace'?
help rendr|kov help: unknown command 'rendr'; did you mean 'render'?
|kov: no command given; the commands are trace,
render DEMO -o|kov render: '-o' is missing its FILE
trace DEMO --ticks|kov trace: '--ticks' is missing its N
render DEMO DEMO -o @/x.wav|unexpected argument 'DEMO' (usage: kov render MODULE -o FILE [OPTIONS])
pack @/song.kov|unexpected argument '@/song.kov' (usage: kov pack --screen FILE --module FILE -o FILE [OPTIONS])
render DEMO -o @/a.wav --output @/b.wav|'--output' is given twice
view --headless --frames 10 --seconds 1|'--seconds' cannot be given with '--frames'
screenshot @/art.ans -o @/x.png --row 3 --full|'--full' cannot be given with '--row'
render -o @/x.wav|kov render: MODULE is required (usage: kov render MODULE -o FILE [OPTIONS])
trace DEMO --ticks x|kov trace: --ticks: 'x' is not a whole number from 0 to 1,000,000
TABLE
for c in "${commands[@]}"; do
    grep -q "^$c " <<<"$typo_rows" || fail "no mistyped option of kov $c is tried"
done

# help: kov help is kov --help, kov help COMMAND is kov COMMAND --help; -V is --version.
run help 0 help
run dash_help 0 --help
cmp -s "$tmp/help.out" "$tmp/dash_help.out" || fail "kov help is not kov --help"
[ -s "$tmp/help.err" ] && fail "kov help: $(cat "$tmp/help.err")"
for c in "${commands[@]}"; do
    run "help_$c" 0 help "$c"
    run "dash_help_$c" 0 "$c" --help
    [ -s "$tmp/help_$c.out" ] || fail "kov help $c printed nothing"
    cmp -s "$tmp/help_$c.out" "$tmp/dash_help_$c.out" || fail "kov help $c is not kov $c --help"
done
run version 0 -V
run dash_version 0 --version
grep -q '^kov [0-9]' "$tmp/version.out" || fail "kov -V prints '$(cat "$tmp/version.out")'"
cmp -s "$tmp/version.out" "$tmp/dash_version.out" || fail "kov -V is not kov --version"

# Every --help: values named in words, the range and default written plainly, 80 columns, and an
# example section whose lines are commands of that help's own command.
for c in "" "${commands[@]}"; do
    file=$tmp/help${c:+_$c}.out
    name="kov${c:+ $c} --help"
    grep -nwE 'TEXT|UINT|INT|FLOAT|BOOLEAN|REQUIRED|Excludes|Needs' "$file" &&
        fail "$name shows CLI11's words (above)"
    awk 'length > 80 { print FILENAME ":" FNR ": " length " columns"; bad = 1 } END { exit bad }' "$file" ||
        fail "$name is wider than 80 columns"
    sed -n '/^Examples:$/,$p' "$file" | grep -E "^  kov${c:+ $c}( |\$)" >"$tmp/examples_$c"
    [ "$(wc -l <"$tmp/examples_$c")" -ge 2 ] || fail "$name: fewer than two examples"
done
grep -qF 'Takes a whole number from 0 to 1,000,000 (default 500)' "$tmp/help_trace.out" ||
    fail "kov trace --help does not write --ticks' range and default plainly"
grep -qE '^  -o, --output FILE ' "$tmp/help_render.out" || fail "kov render --help: no '-o, --output FILE'"

# view's options under the heading of the runs they serve: OPTION|WORD IN ITS HEADING.
while IFS='|' read -r option heading; do
    found=$(awk -v opt="$option" '/^[A-Za-z].*:$/ { h = $0 } index($0, "  " opt " ") == 1 { print h }' \
        "$tmp/help_view.out")
    grep -qi -- "$heading" <<<"$found" || fail "kov view --help: $option under '$found', not $heading"
done <<'TABLE'
--keys|headless
--trace|headless
--screenshot|headless
--silent|window or a terminal
--stats|window or a terminal
--screen|picture
--module|picture
--rows|picture
TABLE

# The examples run as written, in a folder holding the files they name. Live ones (play, and view
# without --headless) run on SDL's dummy drivers until the timeout ends them: still running then is
# a good start. Every other one must finish with exit 0.
cat "$tmp"/examples_* | sort -u >"$tmp/examples"
while read -r example; do
    line=${example#kov }
    [[ $can_pack == 0 && $line == pack* ]] && continue
    command_line="\"\$KOV\" $line"
    if [[ $line == play* || ($line == view* && $line != *--headless*) ]]; then
        (cd "$work" && DISPLAY=:0 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
            timeout 2 bash -c "$command_line" </dev/null >/dev/null 2>"$tmp/example.err")
        code=$?
        [ "$code" -eq 124 ] || [ "$code" -eq 0 ] ||
            fail "example '$example': exit $code ($(head -c 300 "$tmp/example.err"))"
    else
        (cd "$work" && timeout 120 bash -c "$command_line" </dev/null >/dev/null 2>"$tmp/example.err")
        code=$?
        [ "$code" -eq 0 ] || fail "example '$example': exit $code ($(head -c 300 "$tmp/example.err"))"
    fi
done <"$tmp/examples"

[ "$failures" -eq 0 ] && echo "all command-line voice checks passed"
exit $((failures > 0))
