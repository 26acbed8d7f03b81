#!/usr/bin/env bash
# scripts/fuzz.sh TARGET MINUTES [LIBFUZZER OPTIONS...]
#
# Runs one libFuzzer target (fuzz/: fuzz_module, fuzz_script, fuzz_module_source,
# fuzz_picture_source, fuzz_ansi, fuzz_bin, fuzz_xbin, fuzz_dump_roundtrip) for MINUTES minutes
# (a decimal, e.g. 0.1 for six seconds). Builds build-fuzz first when needed (clang, configured by
# scripts/configure.sh). The target works on a copy of its seed corpus (fuzz/corpus/TARGET, plus
# fuzz/regressions/TARGET) in build-fuzz/fuzz-work/TARGET, so the tree's corpus stays as
# committed. At the end it prints the executions, coverage and time. Exit 0 when nothing failed;
# otherwise nonzero, with the file that reproduces the crash, sanitizer report or slow input (over
# 2 s) named (replay it with build-fuzz/fuzz/TARGET FILE).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET MINUTES [libFuzzer options]" >&2
  exit 2
fi
target=$1
minutes=$2
shift 2
if [ ! -d "fuzz/corpus/$target" ]; then
  echo "fuzz.sh: no target '$target' (targets: $(ls fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi
seconds=$(awk -v m="$minutes" 'BEGIN { if (m !~ /^[0-9]+(\.[0-9]+)?$/ || m <= 0) exit 1; s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }') || {
  echo "fuzz.sh: MINUTES must be a positive number, not '$minutes'" >&2
  exit 2
}

build=build-fuzz
mkdir -p "$build"
# Two runs started together would build the same libraries at once: one builds, the other waits.
(
  flock 9
  if [ ! -f "$build/CMakeCache.txt" ]; then
    ./scripts/configure.sh "$build" >/dev/null
  fi
  cmake --build "$build" -j 2 --target "$target" >/dev/null
) 9>"$build/.fuzz-build.lock"

work="$build/fuzz-work/$target"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp fuzz/corpus/"$target"/* "$work/corpus/"
if [ -d "fuzz/regressions/$target" ]; then
  cp fuzz/regressions/"$target"/* "$work/corpus/"
fi

# -timeout: one input taking over 2 s is a fault. Every reader is linear in its input, and in this
# build (sanitizers and coverage on) the heaviest input any target takes whole, a 64 KB module
# through the dump's round trip, runs in 0.7 s; the ANSI reader when its clears were quadratic took
# 2.7 s for 1 KB and 10 s for 4 KB, the fuzzer's usual largest input. A later -timeout among the
# options given overrides this one.
# -rss_limit_mb: a reader that grows without bound is a fault too.
log="$work/fuzz.log"
status=0
"$build/fuzz/$target" "$work/corpus" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" >"$log" 2>&1 || status=$?

# The last status line ("#N DONE cov: C ft: F corp: ...") and the final statistics.
last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
runtime=$(grep -E 'Done [0-9]+ runs in [0-9]+ second' "$log" | sed -E 's/.*in ([0-9]+) second.*/\1/' || true)
cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"$last")
echo "$target: ${execs:-?} executions in ${runtime:-?} s, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?} (log: $log)"

if [ "$status" -ne 0 ]; then
  grep -E 'ERROR: |runtime error|SUMMARY|ALARM|deadly signal' "$log" | head -n 5 >&2 || true
  for f in "$work"/artifacts/*; do
    [ -e "$f" ] && echo "$target: failing input: $f" >&2
  done
  echo "$target: failed (libFuzzer exit $status)" >&2
  exit 1
fi
