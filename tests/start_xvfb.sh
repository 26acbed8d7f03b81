# Sourced by the tests that need an X server: start_xvfb WORK starts Xvfb on a free display,
# records it in WORK, exports DISPLAY and waits until the server answers. It sets xvfb_pid (the
# caller's cleanup kills it) and calls the caller's fail on a server that does not come up.
start_xvfb() {
  local work=$1
  exec 3> "$work/display"
  # -noreset: the server must not restart when a client (xdotool, say) disconnects; while it does,
  # nobody can connect.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not report its display within 10 s"
  export DISPLAY=":$(head -n 1 "$work/display")"
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"
}
