#!/usr/bin/env bash
# `scripts/run.sh dos [PROGRAM]` as a person uses it. What it refuses, it refuses in one line with
# exit code 2 and before building anything: a missing file, a folder, a file that is not a .COM
# program, an empty one, one too large for DOS, two programs at once, and a machine without a
# display (the line names kov view --headless). A .COM file of the user's (a copy of VIEWER.COM
# under a long lowercase name, as `kov pack -o` may write one) runs in DOSBox under Xvfb and ends
# on Esc with exit code 0; the terminal gets one line, naming the log that holds DOSBox's own
# messages.
#
# Environment: KOV_RUN_SH (scripts/run.sh), KOV_DOS_DIR (the folder with VIEWER.COM).
set -uo pipefail

# shellcheck source=../cli_test_lib.sh
. "$(dirname "$0")/../cli_test_lib.sh"

# refused NAME ARGS... -- PATTERN: run.sh dos ARGS must exit 2 with one line matching PATTERN.
refused() {
  local name=$1 pattern=${*: -1}
  local args=("${@:2:$#-3}")
  (cd "$tmp" && env -u DISPLAY "$KOV_RUN_SH" dos "${args[@]}") >"$tmp/$name.out" 2>"$tmp/$name.err"
  local code=$?
  [ "$code" -eq 2 ] || fail "$name: exit $code, expected 2 ($(head -c 300 "$tmp/$name.err"))"
  [ ! -s "$tmp/$name.out" ] || fail "$name: printed on standard output: $(head -c 300 "$tmp/$name.out")"
  [ "$(wc -l <"$tmp/$name.err")" -eq 1 ] || fail "$name: not one line: $(cat "$tmp/$name.err")"
  grep -qE "^run.sh dos: .*$pattern" "$tmp/$name.err" || fail "$name: '$(cat "$tmp/$name.err")' does not say '$pattern'"
}

mkdir "$tmp/folder.com"
: >"$tmp/empty.com"
head -c 65281 /dev/zero >"$tmp/large.com"
head -c 65280 /dev/zero >"$tmp/largest.com"
cp "$KOV_DOS_DIR/VIEWER.COM" "$tmp/song.kov"
cp "$KOV_DOS_DIR/VIEWER.COM" "$tmp/my-own viewer.com"

refused missing sub/none.com -- "sub/none.com: no such file"
refused folder folder.com -- "folder.com is a folder"
refused not_com song.kov -- "song.kov is not a .COM program"
refused empty empty.com -- "empty.com is empty"
refused too_large large.com -- "large.com is 65,281 bytes: .* at most 65,280"
refused two_programs VIEWER.COM RETRACE.COM -- "one program at a time"
# The largest .COM file DOS loads is not refused for its size: the display is what is missing.
refused no_display -- "DISPLAY is not set.*kov view --headless.* view --headless --screenshot"
refused no_display_file largest.com -- "DISPLAY is not set"

# ---- A program of the user's, in DOSBox ----------------------------------------------------------
xvfb_pid=
run_pid=
# Whether run.sh still runs, by the shell's own list of its jobs: once a job has ended, its process
# id may be given to another process at any time, and a signal sent to it would reach that one.
running() { [ -n "$run_pid" ] && jobs -rp | grep -qx "$run_pid"; }
cleanup() {
  running && kill -- -"$run_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && jobs -rp | grep -qx "$xvfb_pid" && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# start_xvfb calls fail on a server that does not come up, which ends this test.
counting_fail=$(declare -f fail)
fail() {
  echo "FAIL: $*"
  exit 1
}
# shellcheck source=../start_xvfb.sh
. "$(dirname "$0")/../start_xvfb.sh"
start_xvfb "$tmp"
eval "$counting_fail"

# In a session of its own (setsid), so that a failed run leaves no DOSBox behind. HOME: DOSBox
# writes a configuration of its own there on first start. No sound device: SDL's complaints go to
# the log.
mkdir "$tmp/home"
cd "$tmp" || exit 1
HOME="$tmp/home" setsid "$KOV_RUN_SH" dos "my-own viewer.com" >"$tmp/run.out" 2>&1 &
run_pid=$!

window=
for _ in $(seq 150); do
  window=$(xdotool search --name '^DOSBox' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  running || break
  sleep 0.2
done
if [ -z "$window" ]; then
  fail "DOSBox's window did not appear: $(cat "$tmp/run.out")"
  exit 1
fi
# The program has started once DOSBox's title names it (the title shows the running program).
for _ in $(seq 100); do
  xdotool getwindowname "$window" 2>/dev/null | grep -q 'MY-OWNVI' && break
  sleep 0.2
done
xdotool getwindowname "$window" | grep -q 'MY-OWNVI' \
  || fail "DOSBox does not run MY-OWNVI.COM: its title is '$(xdotool getwindowname "$window")'"
for _ in $(seq 5); do
  xdotool mousemove --window "$window" 100 100 click 1 2>/dev/null
  xdotool windowfocus "$window" 2>/dev/null
  xdotool keydown Escape 2>/dev/null
  sleep 0.3
  xdotool keyup Escape 2>/dev/null
  for _ in $(seq 20); do
    running || break 2
    sleep 0.2
  done
done
if running; then
  fail "DOSBox did not end after Esc"
  exit 1
fi
wait "$run_pid"
code=$?
run_pid=
[ "$code" -eq 0 ] || fail "run.sh dos ended with exit code $code: $(cat "$tmp/run.out")"

# One line on the terminal, naming the log; DOSBox's banner and SDL's sound complaints in the log.
[ "$(wc -l <"$tmp/run.out")" -eq 1 ] || fail "run.sh dos printed more than one line: $(cat "$tmp/run.out")"
log=$(sed -n 's/.*DOSBox.s own messages go to \(.*\)$/\1/p' "$tmp/run.out")
[ -n "$log" ] || fail "run.sh dos did not say where DOSBox's messages go: $(cat "$tmp/run.out")"
[ -n "$log" ] && { grep -q 'DOSBox version' "$log" || fail "the log $log does not hold DOSBox's messages"; }

[ "$failures" -eq 0 ] || exit 1
echo "run.sh dos: every refusal in one line with exit code 2; a .COM file of the user's ran and ended on Esc"
