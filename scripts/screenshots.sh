#!/usr/bin/env bash
# Makes the README's pictures with the project's own program: docs/window.png (`kov view` in its
# window, after Down was held for a second; the window's own picture, written by the hidden
# --window-shot) and docs/terminal.png (`kov view --terminal` in an 80x25 xterm, captured with
# xwd, converted by netpbm). Both on a virtual X server of their own. Installs xterm, xwd and netpbm
# where they are missing.
#
# Usage: scripts/screenshots.sh   (from anywhere; builds kov first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "screenshots.sh: $*" >&2
  exit 1
}
missing=()
command -v xterm >/dev/null || missing+=(xterm)
command -v xwd >/dev/null || missing+=(x11-apps)
command -v xwdtopnm >/dev/null || missing+=(netpbm)
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
fi
"$root/scripts/install-deps.sh"
"$root/scripts/configure.sh" build >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target kov >/dev/null
kov=$root/build/kov

work=$(mktemp -d /tmp/kov-screenshots.XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../tests/start_xvfb.sh
. "$root/tests/start_xvfb.sh"
start_xvfb "$work"

# Waits for a window named $1 and gives it the keyboard; prints its id.
window_named() {
  local window=
  for _ in $(seq 200); do
    window=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || fail "no window named $1"
  timeout 10 xdotool search --sync --onlyvisible --name "$1" >/dev/null
  for _ in $(seq 20); do
    timeout 2 xdotool windowfocus --sync "$window" 2>/dev/null && break
    sleep 0.5
  done
  echo "$window"
}

# The window.
"$kov" view --silent --window-shot "$root/docs/window.png" &
kov_pid=$!
window_named '^kov view$' >/dev/null
sleep 1
xdotool keydown Down
sleep 1
xdotool keyup Down
sleep 0.5
xdotool key Escape
wait "$kov_pid" || fail "kov view in the window failed"

# The terminal.
xterm -T kov-terminal -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 12 -bg black -fg grey \
  -e env COLORTERM=truecolor TERM=xterm-256color "$kov" view --terminal --silent --seconds 4 &
term_pid=$!
window=$(window_named '^kov-terminal$')
sleep 2.5
xwd -silent -id "$window" >"$work/terminal.xwd"
xwdtopnm -quiet "$work/terminal.xwd" | pnmtopng >"$work/terminal.png" || fail "could not convert the terminal's window dump"
mv "$work/terminal.png" "$root/docs/terminal.png"
wait "$term_pid" || true
echo "wrote docs/window.png and docs/terminal.png"
