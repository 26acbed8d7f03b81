#!/usr/bin/env bash
# `kov view` in a window, used the way a person would use it: a virtual X server (Xvfb) of its own,
# keys typed with xdotool, and the window's last picture written by the hidden --window-shot.
#
#   - at rest the window shows the same picture as the headless run's screenshot of the same scene
#   - holding Down scrolls: the picture changes
#   - Esc ends the program by its own path, and kov exits 0; so does the window's close button
#   - the sound (through SDL's disk driver, which writes what the device would play) is the
#     module's, as `kov render` makes it
#   - where no window can be opened (a display that does not exist, output not a terminal), one
#     line says why and kov exits 1
#
# Environment: KOV, the kov program; FIXTURES, the tests' fixture folder.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -n "${KOV:-}" ] || fail "KOV is not set"

work=$(mktemp -d /tmp/kov-window-test.XXXXXX)
xvfb_pid=
kov_pid=
cleanup() {
  [ -n "$kov_pid" ] && kill "$kov_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$kov_pid" ] && wait "$kov_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 143" TERM INT  # a time-out of the test runner still cleans up

# ---- No window to be had ---------------------------------------------------------------------
set +e
DISPLAY=:65000 "$KOV" view > "$work/none.out" 2> "$work/none.err" < /dev/null
rc=$?
set -e
[ "$rc" = 1 ] || fail "without a usable display: exit code $rc, expected 1 (the machine lacks it)"
# (Lines from the libraries SDL tries, such as Wayland's, may come before kov's own.)
[ "$(grep -c '^kov view: ' "$work/none.err")" = 1 ] ||
  fail "without a usable display: expected one line from kov, got: $(cat "$work/none.err")"
grep -q "^kov view: .*window" "$work/none.err" ||
  fail "the message does not say what failed: $(cat "$work/none.err")"

# ---- X server ------------------------------------------------------------------------------
# shellcheck source=../start_xvfb.sh
. "$(dirname "$0")/../start_xvfb.sh"
start_xvfb "$work"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy

# Starts `kov view` writing its last picture to $1, with the options that follow; sets kov_pid and
# window.
start_view() {
  "$KOV" view --window-shot "$@" > "$work/kov.out" 2> "$work/kov.err" < /dev/null &
  kov_pid=$!
  window=
  for _ in $(seq 200); do
    window=$(xdotool search --name '^kov view$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$kov_pid" 2>/dev/null || fail "kov ended before it opened its window: $(cat "$work/kov.err")"
    sleep 0.05
  done
  [ -n "$window" ] || fail "no window named 'kov view' within 10 s"
  # Keys typed (XTEST) go to the window with the keyboard focus; there is no window manager here
  # to give it, so the test does.
  timeout 10 xdotool search --sync --onlyvisible --name '^kov view$' >/dev/null ||
    fail "the window did not become visible within 10 s"
  # XSetInputFocus fails (BadMatch) while the window is still being mapped: try again for 10 s.
  local focused=
  for _ in $(seq 20); do
    if timeout 2 xdotool windowfocus --sync "$window" 2>/dev/null; then
      focused=1
      break
    fi
    sleep 0.5
  done
  [ -n "$focused" ] || fail "the window did not take the focus"
}

# Presses Esc in the window (or with "close", its close button) and waits (up to 10 s) for kov to end
# with exit code 0. Esc is pressed again every half second: a key typed while the program is still
# starting, before it takes over the keyboard interrupt, is lost, as on a PC.
end_view() {
  for i in $(seq 200); do
    if [ $((i % 10)) = 1 ]; then
      if [ "${1:-}" = close ]; then
        python3 "$(dirname "$0")/close_window.py" "$window"
      else
        xdotool key Escape
      fi
    fi
    kill -0 "$kov_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$kov_pid" 2>/dev/null && fail "kov did not end within 10 s of ${1:-Esc}"
  local rc=0
  wait "$kov_pid" || rc=$?
  kov_pid=
  [ "$rc" = 0 ] || fail "kov view exited $rc after Esc: $(cat "$work/kov.err")"
}

# ---- At rest: the headless run's picture ---------------------------------------------------
"$KOV" view --headless --frames 20 --screenshot "$work/headless.png"
start_view "$work/rest.png"
end_view
[ -s "$work/rest.png" ] || fail "the window wrote no picture"
cmp -s "$work/rest.png" "$work/headless.png" ||
  fail "at rest the window's picture differs from the headless screenshot"

# ---- Holding Down scrolls ------------------------------------------------------------------
start_view "$work/down.png"
xdotool keydown Down
sleep 1.5  # how long the key is held, not a wait for something
xdotool keyup Down
end_view
[ -s "$work/down.png" ] || fail "the window wrote no picture after Down"
cmp -s "$work/down.png" "$work/rest.png" && fail "holding Down did not change the picture"

# ---- The close button, and the sound ---------------------------------------------------------
# With a module of its own: 3 s of it, then the close button.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/view.raw" \
  start_view "$work/close.png" --module "$FIXTURES/demo.kov"
sleep 3  # how long it plays, not a wait for something
end_view close
"$KOV" render "$FIXTURES/demo.kov" -o "$work/ref.wav" --seconds 3
python3 "$(dirname "$0")/../sound_envelope.py" "$work/view.raw" "$work/ref.wav" 2.5 ||
  fail "the window's sound is not the module's"
echo "kov view in a window: picture at rest as headless, Down scrolls, Esc and the close button" \
  "end it with 0, its sound is the module's"
