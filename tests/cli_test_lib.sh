# Sourced by the command-line tests: $tmp, a folder of their own removed at the end, and fail,
# which says what is wrong and counts it; the test goes on, and ends with $failures.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
