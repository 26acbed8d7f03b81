#!/usr/bin/env bash
# The whole test run, as CI runs it (.ci/run): install what is missing, check the format and the
# include rules, build three times and run the CTest suites of each, then build the fuzz targets
# and run each for seven seconds. The build folders (their settings are in scripts/configure.sh):
#   build          RelWithDebInfo, the folder run.sh uses: every test, the slow ones (DOSBox, the
#                  window, the terminal) and the benchmarks' short runs included
#   build-release  Release, as users build it: it must compile warning-free at -O3 too; its fast
#                  tests (all but label slow) run as well
#   build-asan     AddressSanitizer and UndefinedBehaviorSanitizer: its fast tests
#   build-fuzz     clang and libFuzzer: the fuzz targets
#
# Each phase gets a heading and a line with its result and time; its output goes to a log file in
# build-logs/ (kept until the next run), and a failing phase prints what failed in full: the
# compiler's messages, each failed test's output, the fuzzer's report. A failed build skips its
# tests; every other phase runs all the same. At the end, a summary (each phase's result and time,
# the tests passed in each build, the fuzz runs, the total time) and the verdict, PASSED or FAILED
# (exit 0 or 1).
#
# Where the time goes, and what keeps it down: compiling is most of it, and every build compiles
# through ccache (configure.sh), so what was compiled before with the same flags, in any clone on
# this machine, is not compiled again. The DOSBox tests spend a good two minutes waiting on the
# emulated PC in real time (one DOSBox at a time; RETRACE.COM alone runs a minute): they run in the
# background while the Release and sanitizer builds compile. The fuzz targets, one process each,
# run two at a time.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
start=$SECONDS

./scripts/install-deps.sh || {
  echo "test.sh: installing the packages failed" >&2
  exit 1
}

jobs=$(nproc)
logs=$top/build-logs
rm -rf "$logs"
mkdir -p "$logs" || exit 1
# On a terminal, the builds and test runs show their progress on one line that updates itself.
if [ -t 1 ]; then tty=1; else tty=0; fi

# The summary: a line per phase, "NUMBER|NAME|RESULT|SECONDS|OK", in a file, as a phase run in the
# background records its own.
summary=$logs/summary.txt
phase_count=0

heading() {
  phase_count=$((phase_count + 1))
  printf '\n== %s\n' "$1"
}
duration() { # seconds -> "7 s", "3 min 05 s"
  if [ "$1" -ge 60 ]; then printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); else printf '%d s' "$1"; fi
}
thousands() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$1"; }
phase_log() { echo "$logs/$(printf '%02d' "$phase_count")-$(tr -c 'a-zA-Z0-9\n' - <<<"$1" | tr -s - | sed 's/-$//').log"; }
# record NAME RESULT SECONDS OK: the phase's result line and its line in the summary.
record() {
  echo "$phase_count|$1|$2|$3|$4" >>"$summary"
  printf '   %s (%s)\n' "$2" "$(duration "$3")"
}

# Runs a command with its output appended to the log $2. The progress filter $1 (build, ctest or
# none) shows how far it is: on a terminal one line that updates itself, elsewhere a line at each
# quarter; a test that fails is named at once. Returns the command's status, or 1 when the log
# could not be written.
run_logged() {
  local filter=$1 log=$2
  shift 2
  "$@" 2>&1 | tee -a "$log" | awk -v filter="$filter" -v tty="$tty" '
    function show(percent, text) {
      if (tty) {
        printf "\r   %-70s", substr(text, 1, 70)
        fflush()
        shown = 1
      } else if (int(percent / 25) > quarter && percent < 100) {
        quarter = int(percent / 25)
        print "   " text
        fflush()
      }
    }
    function clear() { if (shown) printf "\r%-74s\r", "" }
    filter == "build" && match($0, /^\[ *[0-9]+%\]/) {
      percent = substr($0, RSTART + 1, RLENGTH - 3) + 0
      if (percent >= most) {
        most = percent
        show(percent, tty ? $0 : percent "% built")
      }
    }
    filter == "ctest" && match($0, /^ *[0-9]+\/[0-9]+ Test +#/) {
      split($1, count, "/")
      if ($0 ~ /\*\*\*|Not Run$/) {
        clear()
        print "   " $0
        fflush()
      }
      show(100 * count[1] / count[2], sprintf("%d of %d tests", count[1], count[2]))
    }
    END { clear() }'
  local status=("${PIPESTATUS[@]}")
  [ "${status[1]}" -eq 0 ] || return 1
  return "${status[0]}"
}

# phase NAME COMMAND...: a check; its whole output when it fails.
phase() {
  local name=$1 log t0=$SECONDS
  shift
  heading "$name"
  log=$(phase_log "$name")
  if run_logged none "$log" "$@"; then
    record "$name" passed $((SECONDS - t0)) 1
  else
    sed 's/^/   | /' "$log"
    record "$name" "FAILED (log: ${log#"$top"/})" $((SECONDS - t0)) 0
  fi
}

# build_phase FOLDER [TARGET...]: configures FOLDER (scripts/configure.sh) and builds it, or only
# the targets named; on failure, everything cmake, the compiler and make said (the progress lines
# left out). Returns nonzero when it failed. A build folder of another kind needs its settings in
# configure.sh, then a build_phase and a test_phase here.
build_phase() {
  local folder=$1 name="$1/ build" log t0=$SECONDS targets=() target
  shift
  for target in "$@"; do targets+=(--target "$target"); done
  heading "$name"
  log=$(phase_log "$name")
  if run_logged none "$log" ./scripts/configure.sh "$folder" \
    && run_logged build "$log" cmake --build "$folder" -j "$jobs" "${targets[@]}"; then
    record "$name" passed $((SECONDS - t0)) 1
    return 0
  fi
  grep -vE '^\[ *[0-9]+%\] |^Consolidate compiler generated dependencies|^Scanning dependencies|^Built target' \
    "$log" | sed 's/^/   | /'
  record "$name" "FAILED (log: ${log#"$top"/})" $((SECONDS - t0)) 0
  return 1
}

# test_phase NAME FOLDER [CTEST OPTIONS...]: CTest in FOLDER; when a test fails, each failed
# test's output in full and CTest's list of them.
test_phase() {
  local name=$1 folder=$2 log t0=$SECONDS ok=1 status=0 line total failures result
  shift 2
  log=$(phase_log "$name")
  run_logged ctest "$log" ctest --test-dir "$folder" --output-on-failure -j "$jobs" "$@" || status=$?
  [ "$status" -eq 0 ] || ok=0
  # CTest's count: "100% tests passed, 0 tests failed out of 812".
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    ok=0
    result="FAILED: CTest ended without counting its tests (exit $status)"
    sed 's/^/   | /' "$log"
  else
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    failures=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    result="$((total - failures)) of $total tests passed"
    [ "$failures" -eq 0 ] || ok=0
    if [ "$ok" = 0 ]; then
      # Each failed test's result line and output (up to the next test's lines), then CTest's end.
      awk '/^ *[0-9]+\/[0-9]+ Test +#/ { keep = ($0 ~ /\*\*\*|Not Run$/) }
           /^ *Start +[0-9]+: / { keep = 0 }
           /^[0-9]+% tests passed/ { keep = 0; end = 1 }
           keep || end' "$log" | sed 's/^/   | /'
      result="FAILED: $result"
    fi
  fi
  [ "$ok" = 1 ] || result="$result (log: ${log#"$top"/})"
  record "$name" "$result" $((SECONDS - t0)) "$ok"
}

# A test phase in the background: its heading now, its output and result when collect_background
# is called.
background_pid=
background_phase() {
  local name=$1
  heading "$name"
  echo "   in the background, alongside the phases after it"
  background_name=$name
  background_number=$phase_count
  background_out=$logs/background.out
  background_start=$SECONDS
  (
    tty=0
    test_phase "$@"
  ) >"$background_out" 2>&1 &
  background_pid=$!
}
collect_background() {
  [ -n "$background_pid" ] || return 0
  printf '\n== %s\n' "$background_name"
  wait "$background_pid"
  background_pid=
  cat "$background_out"
  rm -f "$background_out"
  # A phase that ended without its result (killed, say) is a failure too.
  if ! grep -q "^$background_number|" "$summary"; then
    echo "$background_number|$background_name|FAILED: ended without a result|$((SECONDS - background_start))|0" >>"$summary"
    echo "   FAILED: ended without a result"
  fi
}

ccache_hits() {
  command -v ccache >/dev/null || return 0
  ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}
read -r hits_before misses_before <<<"$(ccache_hits)"

# ---- The phases --------------------------------------------------------------------------------
# One style and one direction of dependencies, before anything is built.
phase "format check" ./scripts/check_format.sh
phase "include check" python3 scripts/check_includes.py

if build_phase build; then
  heading "build/ tests"
  test_phase "build/ tests" build -LE dos
  background_phase "build/ DOSBox tests" build -L dos
fi
if build_phase build-release; then
  heading "build-release/ tests"
  test_phase "build-release/ tests" build-release -LE slow
fi
if build_phase build-asan; then
  heading "build-asan/ tests"
  test_phase "build-asan/ tests" build-asan -LE slow
fi
# The fuzzers' two-second limit for an input is not to be judged on a machine DOSBox still shares.
collect_background

# Every libFuzzer target (fuzz/) for seven seconds on its seed corpus, two at a time: each is one
# process on one core. `scripts/fuzz.sh TARGET MINUTES` runs one for longer.
mapfile -t targets < <(ls fuzz/corpus)
if build_phase build-fuzz "${targets[@]}"; then
  heading fuzzing
  t0=$SECONDS
  log=$(phase_log fuzzing)
  mkdir -p "$logs/fuzz"
  printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} sh -c \
    './scripts/fuzz.sh "$1" 0.12 > "$2/$1.log" 2>&1 || echo "$1" >> "$2/failed"' - {} "$logs/fuzz"
  runs=0
  for target in "${targets[@]}"; do
    cat "$logs/fuzz/$target.log" >>"$log"
    executions=$(sed -nE "s/^$target: ([0-9]+) executions.*/\1/p" "$logs/fuzz/$target.log")
    runs=$((runs + ${executions:-0}))
  done
  sed 's/^/   /' "$log"
  if [ -s "$logs/fuzz/failed" ]; then
    record fuzzing "FAILED: $(tr '\n' ' ' <"$logs/fuzz/failed")(log: ${log#"$top"/})" \
      $((SECONDS - t0)) 0
  else
    record fuzzing "${#targets[@]} targets, $(thousands "$runs") runs, none failed" $((SECONDS - t0)) 1
  fi
  rm -rf "$logs/fuzz"
fi

# ---- Summary -----------------------------------------------------------------------------------
total=$((SECONDS - start))
printf '\n== summary (logs in %s)\n' "${logs#"$top"/}/"
verdict=PASSED
while IFS='|' read -r _ name result seconds ok; do
  printf '   %-22s %11s   %s\n' "$name" "$(duration "$seconds")" "$result"
  [ "$ok" = 1 ] || verdict=FAILED
done < <(sort -t'|' -k1,1n "$summary")
if [ -n "$hits_before" ]; then
  read -r hits_after misses_after <<<"$(ccache_hits)"
  from_cache=$(thousands $((hits_after - hits_before)))
  compiled=$(thousands $((misses_after - misses_before)))
  printf '   %-22s %11s   %s\n' ccache "" "$from_cache compilations from the cache, $compiled compiled"
fi
printf '   %-22s %11s\n' total "$(duration "$total")"
echo "$verdict"
[ "$verdict" = PASSED ]
