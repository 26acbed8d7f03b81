#!/usr/bin/env bash
# The limits of every reader and of every run's length: each named in the command's --help, and an
# input or option one past it refused (exit 2) with the limit in the message, while the limit
# itself passes that check.
# Usage: KOV=path/to/kov KOVMODC=... KOVPICC=... limits_cli_test.sh FIXTURE_DIR
set -u
fixtures=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Inputs at and one past each size limit.
# A module is told by its first four bytes, "KOV ": zeros after them.
{ printf 'KOV '; head -c 65532 /dev/zero; } >"$tmp/module_at.kov"
{ printf 'KOV '; head -c 65533 /dev/zero; } >"$tmp/module_over.kov"
# A module's text source, told by having no control bytes: one past its limit.
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' '#' >"$tmp/module_source_over.txt"
head -c $((16 * 1024 * 1024 + 1)) /dev/zero >"$tmp/art_over.bin"
cp "$tmp/art_over.bin" "$tmp/script_over.txt"
head -c $((1024 * 1024 + 1)) /dev/zero >"$tmp/source_over.txt"
printf 'rate 49716\nlength 178977601\n' >"$tmp/script_long.txt"
printf 'rate 49716\nlength 178977600\n0 bd 00\n' >"$tmp/script_hour.txt"
demo=$fixtures/demo.kov

# What --help must name: COMMAND|TEXT.
while IFS='|' read -r command text; do
    [ -z "$command" ] && continue
    # shellcheck disable=SC2086
    # The help is wrapped to the terminal's width: a phrase may run over a line break.
    help=$("$KOV" $command --help 2>&1 | tr '\n' ' ' | tr -s ' ')
    grep -qF -- "$text" <<<"$help" || fail "kov $command --help does not say '$text'"
done <<'TABLE'
trace|65,536 bytes
trace|a whole number from 0 to 1,000,000
render|65,536 bytes
render|seconds from 0.001 to 3600
play|65,536 bytes
play|seconds from 0.001 to 3600
info|65,536 bytes
dump|65,536 bytes
view|a whole number from 1 to 1,000,000
view|seconds from 0.001 to 14268.2
view|F at most 1,000,000
view|KOV module (at most 65,536 bytes) or module source
view|16,777,216 bytes
screenshot|16,777,216 bytes
opl-render|16 MiB
opl-render|178,977,600 samples
TABLE
for tool in "$KOVMODC" "$KOVPICC"; do
    "$tool" --help 2>&1 | grep -qF "1,048,576 bytes" || fail "$tool --help does not name 1,048,576 bytes"
done

# Past the limit: NAME|TEXT THE MESSAGE MUST HOLD|ARGUMENTS (@ is the scratch folder, DEMO the
# fixture module). Every one exits 2.
while IFS='|' read -r name text args; do
    [ -z "$name" ] && continue
    args=${args//@/$tmp}
    args=${args//DEMO/$demo}
    # shellcheck disable=SC2086
    "$KOV" $args >"$tmp/$name.out" 2>"$tmp/$name.err"
    code=$?
    [ "$code" -eq 2 ] || fail "$name: exit $code, expected 2"
    grep -qF -- "$text" "$tmp/$name.err" || fail "$name: message '$(head -c 300 "$tmp/$name.err")' does not hold '$text'"
done <<'TABLE'
trace_module|65,536 bytes|trace @/module_over.kov
render_module|65,536 bytes|render @/module_over.kov -o @/out.wav
play_module|65,536 bytes|play @/module_over.kov --silent
info_module|65,536 bytes|info @/module_over.kov
dump_module|65,536 bytes|dump @/module_over.kov -o -
view_module|65,536 bytes|view --headless --module @/module_over.kov
trace_source|1,048,576 bytes|trace @/module_source_over.txt
screenshot_art|16,777,216 bytes|screenshot @/art_over.bin -o @/out.png
view_screen|16,777,216 bytes|view --headless --screen @/art_over.bin
opl_render_size|16,777,216 bytes|opl-render @/script_over.txt -o @/out.wav
opl_render_length|178977600 samples|opl-render @/script_long.txt -o @/out.wav
trace_ticks|from 0 to 1,000,000|trace DEMO --ticks 1000001
render_seconds|from 0.001 to 3600|render DEMO -o @/out.wav --seconds 3600.01
play_seconds|from 0.001 to 3600|play DEMO --silent --seconds 3601
view_frames|from 1 to 1,000,000|view --headless --frames 1000001
view_seconds|to 14268.2|view --headless --seconds 14268.3
view_keys|from 0 to 1,000,000|view --headless --keys 1000001:01
TABLE

# At the limit the size is no reason to refuse: a module of 65,536 bytes reaches the checks (which
# refuse zeros for their version, offset 16), and a script may ask for exactly one hour (parsed,
# then the render's output cannot be written).
"$KOV" trace "$tmp/module_at.kov" >/dev/null 2>"$tmp/at.err"
code=$?
[ "$code" -eq 2 ] && grep -q "offset 16: the module's version is 0x00" "$tmp/at.err" ||
    fail "a module of exactly 65,536 bytes: exit $code, expected 2 for its version ($(cat "$tmp/at.err"))"
"$KOV" opl-render "$tmp/script_hour.txt" -o "$tmp/no/such/folder/out.wav" >/dev/null 2>"$tmp/hour.err"
grep -q "longer than one hour" "$tmp/hour.err" && fail "a script of exactly one hour refused"

for tool in "$KOVMODC" "$KOVPICC"; do
    "$tool" "$tmp/source_over.txt" - >/dev/null 2>"$tmp/source.err"
    code=$?
    [ "$code" -eq 2 ] || fail "$tool: a source of 1,048,577 bytes: exit $code, expected 2"
    grep -qF "1,048,576" "$tmp/source.err" || fail "$tool: message '$(cat "$tmp/source.err")' does not name the limit"
done

[ "$failures" -eq 0 ] && echo "all limits stated and enforced"
exit $((failures > 0))
