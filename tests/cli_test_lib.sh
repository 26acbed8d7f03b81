# Sourced by the command-line tests: $tmp, a folder of their own removed at the end; fail, which
# says what is wrong and counts it (the test goes on, and ends with $failures); and run, for a kov
# run whose exit code is checked.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED_CODE ARGS... : runs kov, keeps stdout/stderr in $tmp/NAME.{out,err}
run() {
    local name=$1 expected=$2
    shift 2
    "$KOV" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err"
    local code=$?
    [ "$code" -eq "$expected" ] || fail "$name: exit $code, expected $expected ($(head -c 300 "$tmp/$name.err"))"
}
