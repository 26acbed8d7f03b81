#!/usr/bin/env bash
# The DOS program on an emulated PC, used the way a person would use it: DOSBox (machine=vgaonly,
# an OPL2 at 0x388) in a window of its own X server (Xvfb), keys typed with xdotool, screenshots
# taken with DOSBox's Ctrl+F5, the mixed sound written to a file by SDL's disk audio driver.
#
# One DOSBox session runs a batch file: CHECK BEFORE.TXT, the program, a line per exit code that
# leaves the program's exit code in RC.TXT, CHECK AFTER.TXT, EXIT.
#
#   dosbox_test.sh viewer    VIEWER.COM: the picture appears (as the simulated PC shows the same
#                            frame, when KOV is set), holding Down scrolls to later rows, Esc
#                            ends it with exit code 0, the machine state after equals the state
#                            before, and the sound is not silent
#   dosbox_test.sh viewer2   VIEWER2.COM, the same program compiled at -O2: the same checks
#   dosbox_test.sh viewer3   VIEWER3.COM, compiled at -O3: the same checks
#   dosbox_test.sh refused   REFUSED.COM (its module's signature is broken: StartStatus 3): the
#                            same, but in silence
#   dosbox_test.sh divide    DIVIDE.COM (a division by zero while the player runs at 50 Hz): exit
#                            code 200 and the machine state given back
#   dosbox_test.sh runtime   RUNTIME.COM, the runtime's checks of itself: exit code 0 and the
#                            machine state given back
#   dosbox_test.sh packed    a program made by `kov pack` from a picture and a module that are not
#                            the project's own (a generated screen, KOV_PACK_MODULE): the viewer's
#                            checks, its first frame equal to `kov view --headless` of the same
#                            picture and module
#   dosbox_test.sh packed_ice
#                            the same packed with --ice from a picture whose cells use attribute
#                            bit 7 and the module's text source (kov dump): its first frame shows
#                            bright backgrounds, equal to `kov view --headless --ice` and not to
#                            the picture with blink; Esc, exit code 0, the machine given back
#                            (blink on again), sound
#   dosbox_test.sh heavy     a program packed from a generated picture and the heaviest kind of
#                            module the check takes (tests/dos/heavy_module.py: every tick a line
#                            tick, 210 OPL2 writes or 955 entries passed over), at 3,000 cycles,
#                            the slowest PC the program is made for: the viewer's checks (it
#                            scrolls, Esc ends it, the machine is given back, the sound is loud)
#   dosbox_test.sh ctrlbreak VIEWER.COM given Ctrl+C and Ctrl+Break while it runs: it runs on (the
#                            keys reach neither the BIOS nor DOS), then the viewer's checks; no ^C
#                            is left to stop the batch file after it
#   dosbox_test.sh resident  VIEWER.COM with a resident program (RESIDENT.COM) already on interrupt
#                            0x08: the viewer's checks, the vector back at the resident program,
#                            which was passed every BIOS tick (as many as the BIOS counted, at the
#                            BIOS's rate by the wall clock) while the module played at 50 Hz
#   dosbox_test.sh heldkey   VIEWER.COM ended by Esc while Down is held, Down let go only after the
#                            end: the viewer's checks, but the keystrokes the held key types into
#                            DOS after the end are the user's, not left there by the program
#   dosbox_test.sh retrace   RETRACE.COM: the viewer's loop under the playing module for a minute;
#                            prints the vertical retraces it missed (a measurement: the test
#                            fails only when the count cannot be right, i.e. the frames counted
#                            do not add up to a minute of a 70 Hz display)
#
# Environment:
#   KOV_DOS_DIR          the folder with the programs and CHECK.COM
#   KOV_SCREEN_BIN       the picture the programs carry (16,000 bytes)
#   KOV_CAPTURE_CHECK    the kov_dos_capture_check program
#   KOV_DOSBOX_CONF      the project's DOSBox configuration (platform/dos/dosbox.conf)
#   KOV_DOSBOX_TEST_CONF the test's additions to it (tests/dos/dosbox.conf)
#   KOV                  optional: the kov program, for the simulated PC's screenshot (needed by
#                        the packed cases, which make their program with it)
#   KOV_PACK_MODULE      the module the packed cases pack (a KOV module)
#   KOV_DOS_CHECKER      optional: another state checker to run instead of CHECK.COM; it is
#                        called as CHECK FILE and its FILE must come out the same before and after
#   KOV_DOS_HOLD_DOWN    seconds Down is held (default 1.0)
#   KOV_DOS_COAST        seconds from releasing Down to the second screenshot (default 1.5)
#   KOV_DOS_HOLD_ESC     seconds Esc is held (default 0.3)
#   KOV_DOS_KEEP         1: keep the work folder (captures, logs) even when the test passes
set -euo pipefail

case_name=${1:-}
case "$case_name" in
  viewer) program=VIEWER.COM; expected_rc=0; sound=loud ;;
  viewer2) program=VIEWER2.COM; expected_rc=0; sound=loud ;;
  viewer3) program=VIEWER3.COM; expected_rc=0; sound=loud ;;
  refused) program=REFUSED.COM; expected_rc=0; sound=silent ;;
  divide) program=DIVIDE.COM; expected_rc=200; sound= ;;
  runtime) program=RUNTIME.COM; expected_rc=0; sound= ;;
  retrace) program=RETRACE.COM; expected_rc=0; sound= ;;
  packed) program=ART.COM; expected_rc=0; sound=loud; pack=plain ;;
  packed_ice) program=ART.COM; expected_rc=0; sound=loud; pack=ice ;;
  heavy) program=ART.COM; expected_rc=0; sound=loud; pack=heavy; cycles=3000 ;;
  ctrlbreak | heldkey) program=VIEWER.COM; expected_rc=0; sound=loud ;;
  resident) program=VIEWER.COM; expected_rc=0; sound=loud; resident=RESIDENT.COM ;;
  *) echo "usage: $0 viewer|viewer2|viewer3|refused|divide|runtime|retrace|packed|packed_ice|heavy|ctrlbreak|resident|heldkey" >&2; exit 2 ;;
esac
pack=${pack:-}
resident=${resident:-}
cycles=${cycles:-}

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

for var in KOV_DOS_DIR KOV_SCREEN_BIN KOV_CAPTURE_CHECK KOV_DOSBOX_CONF KOV_DOSBOX_TEST_CONF; do
  [ -n "${!var:-}" ] || fail "$var is not set"
done
if [ "$pack" = heavy ]; then
  [ -n "${KOV:-}" ] || fail "KOV must be set"
  built=$KOV
elif [ -n "$pack" ]; then
  [ -n "${KOV:-}" ] && [ -n "${KOV_PACK_MODULE:-}" ] || fail "KOV and KOV_PACK_MODULE must be set"
  built="$KOV $KOV_PACK_MODULE"
else
  built="$KOV_DOS_DIR/$program"
fi
for file in $built "$KOV_DOS_DIR/CHECK.COM" "$KOV_SCREEN_BIN" "$KOV_CAPTURE_CHECK" \
            "$KOV_DOSBOX_CONF" "$KOV_DOSBOX_TEST_CONF" ${resident:+"$KOV_DOS_DIR/$resident"}; do
  [ -f "$file" ] || fail "$file is missing"
done
checker=${KOV_DOS_CHECKER:-$KOV_DOS_DIR/CHECK.COM}
[ -f "$checker" ] || fail "state checker $checker is missing"
hold_down=${KOV_DOS_HOLD_DOWN:-1.0}
coast=${KOV_DOS_COAST:-1.5}
hold_esc=${KOV_DOS_HOLD_ESC:-0.3}
for value in "$hold_down" "$coast" "$hold_esc"; do
  [[ "$value" =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "key timing '$value' is not a number of seconds"
done

# ---- What the test needs on the machine ----------------------------------------------------------
missing=()
command -v dosbox >/dev/null || missing+=(dosbox)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || fail "needs ${missing[*]}: install them (apt-get install ${missing[*]}) or run as root"
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- A work folder DOSBox can take as drive C: ---------------------------------------------------
work=$(mktemp -d /tmp/kov-dosbox.XXXXXX)
[[ "$work" =~ ^[A-Za-z0-9/._-]+$ ]] || fail "work folder $work has characters a DOSBox configuration cannot hold"
mkdir "$work/c" "$work/captures" "$work/home"
cp "$checker" "$work/c/CHECK.COM"
[ -n "$resident" ] && cp "$KOV_DOS_DIR/$resident" "$work/c/$resident"
screen_bin=$KOV_SCREEN_BIN
view_args=()
if [ -n "$pack" ]; then
  # A picture of the test's own: a different character in each row's cells, backgrounds in bands;
  # for the ice case every other run of eight cells has attribute bit 7 set.
  screen_bin=$work/art.bin
  python3 - "$screen_bin" "$pack" <<'PICTURE'
import sys
out, kind = sys.argv[1], sys.argv[2]
cells = bytearray()
for row in range(100):
    for col in range(80):
        attribute = ((row // 4 + col // 10) % 8) << 4 | ((row + col) % 15 + 1)
        if kind == "ice" and (row + col // 8) % 2:
            attribute |= 0x80
        cells += bytes([0x21 + (row * 7 + col * 3) % 94, attribute])
open(out, "wb").write(cells)
PICTURE
  if [ "$pack" = heavy ]; then
    KOV_PACK_MODULE=$work/heavy.kov
    python3 "$(dirname "$0")/heavy_module.py" "$KOV_PACK_MODULE" || fail "could not write the heavy module"
  fi
  module=$KOV_PACK_MODULE
  pack_args=()
  if [ "$pack" = ice ]; then
    # The module as its text source, compiled by kov pack on the way.
    module=$work/module.txt
    "$KOV" dump "$KOV_PACK_MODULE" -o "$module" || fail "kov dump could not write the module's source"
    pack_args=(--ice)
    view_args=(--ice)
  fi
  "$KOV" pack --screen "$screen_bin" --module "$module" -o "$work/c/$program" "${pack_args[@]}" \
    || fail "kov pack failed"
  view_args+=(--screen "$screen_bin" --module "$KOV_PACK_MODULE")
else
  cp "$KOV_DOS_DIR/$program" "$work/c/$program"
fi

xvfb_pid=
dosbox_pid=
finished=0
cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$dosbox_pid" ] && wait "$dosbox_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  if [ "$finished" = 1 ] && [ "${KOV_DOS_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  else
    echo "($case_name) captures, DOSBox's log and the state files are in $work" >&2
    [ -f "$work/dosbox.log" ] && tail -n 20 "$work/dosbox.log" | sed 's/^/  dosbox: /' >&2
  fi
}
trap cleanup EXIT
trap "exit 143" TERM INT  # a time-out of the test runner still cleans up

# The session's steps are a batch file on drive C: (the autoexec section holds a few lines only).
{
  echo "@ECHO OFF"
  # The resident program goes in first: the state to give back is the one with it on 0x08.
  [ -n "$resident" ] && echo "RESIDENT"
  echo "CHECK BEFORE.TXT"
  [ -n "$resident" ] && echo "RESIDENT T1.TXT"
  echo "${program%.COM}"
  # ERRORLEVEL n holds for exit codes n and above, so the last number written is the code. (The
  # shell opens a line's redirection whether or not the IF holds, hence appending.)
  for n in $(seq 0 255); do echo "IF ERRORLEVEL $n ECHO $n >> RC.TXT"; done
  [ -n "$resident" ] && echo "RESIDENT T2.TXT"
  echo "CHECK AFTER.TXT"
  echo "EXIT"
} | sed 's/$/\r/' > "$work/c/RUN.BAT"
{
  echo "[dosbox]"
  echo "captures=$work/captures"
  if [ -n "$cycles" ]; then
    echo "[cpu]"
    echo "cycles=fixed $cycles"
  fi
  echo "[autoexec]"
  echo "mount c $work/c"
  echo "c:"
  echo "RUN"
} > "$work/run.conf"

# ---- X server and DOSBox -------------------------------------------------------------------------
# shellcheck source=../start_xvfb.sh
. "$(dirname "$0")/../start_xvfb.sh"
start_xvfb "$work"

# HOME: DOSBox writes a configuration of its own there on first start.
HOME="$work/home" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" SDL_DISKAUDIODELAY=20 \
  dosbox -conf "$KOV_DOSBOX_CONF" -conf "$KOV_DOSBOX_TEST_CONF" -conf "$work/run.conf" \
  > "$work/dosbox.log" 2>&1 &
dosbox_pid=$!

# Waits up to $2 seconds for file $1 to exist; gives up early when DOSBox has ended.
wait_for_file() {
  local deadline=$((SECONDS + $2))
  while [ ! -s "$1" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    if ! kill -0 "$dosbox_pid" 2>/dev/null; then
      [ -s "$1" ]
      return
    fi
    sleep 0.1
  done
}

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^DOSBox' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended before it opened its window"
  sleep 0.2
done
[ -n "$window" ] || fail "DOSBox's window did not appear within 20 s"

# Keys go to the window that has the focus: click into it, then make sure.
focus() {
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$window" 100 100 click 1 2>/dev/null || true
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ] && return 0
    sleep 0.3
  done
  fail "could not give DOSBox's window the keyboard focus"
}

# Ctrl+F5 makes DOSBox write the next frame into the captures folder; $1 names the copy kept.
shot_count=0
screenshot() {
  focus
  xdotool key ctrl+F5
  local deadline=$((SECONDS + 10))
  while [ "$(find "$work/captures" -name '*.png' | wc -l)" -le "$shot_count" ]; do
    [ $SECONDS -lt $deadline ] || fail "DOSBox wrote no screenshot within 10 s of Ctrl+F5"
    sleep 0.1
  done
  shot_count=$((shot_count + 1))
  # DOSBox writes the file while the program runs on: it is complete once it ends with the PNG's
  # IEND chunk (a busy machine has caught it half written).
  local file
  file=$(ls -t "$work/captures"/*.png | head -n 1)
  while [ "$(tail -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != 49454e44ae426082 ]; do
    [ $SECONDS -lt $deadline ] || fail "DOSBox did not finish $file within 10 s of Ctrl+F5"
    sleep 0.1
  done
  cp "$file" "$work/$1.png"
}

hold() {  # key, seconds
  focus
  xdotool keydown "$1"
  sleep "$2"
  # The key may well have ended the program, and DOSBox with it.
  xdotool keyup "$1" 2>/dev/null || true
}

wait_for_file "$work/c/BEFORE.TXT" 60 || fail "the state checker did not write BEFORE.TXT (is DOSBox running the autoexec?)"
if [ -n "$resident" ]; then
  wait_for_file "$work/c/T1.TXT" 30 || fail "RESIDENT.COM wrote no T1.TXT before the viewer"
  t1_wall=$(date +%s.%N)
fi

if [ "$sound" = loud ] || [ "$sound" = silent ]; then  # the viewer, in any of its builds
  if [ "$pack" = ice ]; then
    # Cells with bit 7 show bright backgrounds: the first frame is the simulated PC's with blink
    # off, and not the same picture with blink on.
    "$KOV" view --headless "${view_args[@]}" --keys 1:01 --screenshot "$work/simulated.png" > /dev/null \
      || fail "kov view --headless --ice could not make the reference screenshot"
    "$KOV" view --headless --screen "$screen_bin" --module "$KOV_PACK_MODULE" --keys 1:01 \
      --screenshot "$work/blinking.png" > /dev/null \
      || fail "kov view --headless could not make the blinking picture"
    for attempt in $(seq 20); do
      screenshot first
      "$KOV_CAPTURE_CHECK" same-picture "$work/first.png" "$work/simulated.png" > "$work/first.log" 2>&1 \
        && break
      sleep 0.5
    done
    "$KOV_CAPTURE_CHECK" same-picture "$work/first.png" "$work/simulated.png" \
      || fail "DOSBox's first frame is not the simulated PC's with blink off"
    "$KOV_CAPTURE_CHECK" same-picture "$work/first.png" "$work/blinking.png" > /dev/null 2>&1 \
      && fail "DOSBox's first frame shows the picture with blink on: the backgrounds are not bright"
    echo "($case_name) the picture appeared with bright backgrounds, as on the simulated PC"
  else
    # The picture appears: the screen at scroll position 0.
    position=
    for attempt in $(seq 20); do
      screenshot first
      if position=$("$KOV_CAPTURE_CHECK" scroll-position "$work/first.png" "$screen_bin" 2> "$work/first.log") \
         && [ "$position" = 0 ]; then
        break
      fi
      position=
      sleep 0.5
    done
    [ "$position" = 0 ] || fail "the picture at scroll position 0 never appeared: $(cat "$work/first.log")"
    echo "($case_name) the picture appeared at scroll position 0"

    if [ "$case_name" = ctrlbreak ]; then
      # Ctrl+C and Ctrl+Break (Ctrl+Pause on a PC keyboard) while the program runs: it runs on,
      # and the picture stays where it was.
      focus
      for _ in 1 2 3; do
        xdotool key ctrl+c
        sleep 0.2
        xdotool key ctrl+Pause
        sleep 0.2
        xdotool key ctrl+Break
        sleep 0.2
      done
      sleep 1
      [ -e "$work/c/RC.TXT" ] && fail "Ctrl+C or Ctrl+Break ended the program"
      screenshot broken
      position=$("$KOV_CAPTURE_CHECK" scroll-position "$work/broken.png" "$screen_bin") \
        || fail "after Ctrl+C and Ctrl+Break the screen is not the picture"
      [ "$position" = 0 ] || fail "Ctrl+C and Ctrl+Break moved the picture to position $position"
      echo "($case_name) Ctrl+C and Ctrl+Break left the program running at scroll position 0"
    fi

    if [ -n "${KOV:-}" ]; then
      # The same frame on the simulated PC: Esc arrives after the first frame.
      "$KOV" view --headless "${view_args[@]}" --keys 1:01 --screenshot "$work/simulated.png" > /dev/null \
        || fail "kov view --headless could not make the reference screenshot"
      "$KOV_CAPTURE_CHECK" same-picture "$work/first.png" "$work/simulated.png" \
        || fail "DOSBox's first frame is not the simulated PC's"
    fi
  fi

  # Holding Down glides to later rows, and the window stays there once it has coasted to rest.
  hold Down "$hold_down"
  sleep "$coast"
  screenshot second
  cmp -s "$work/first.png" "$work/second.png" && fail "the screen did not change while Down was held"
  if [ "$pack" != ice ]; then  # the scroll position is judged on the picture with blink on
    position=$("$KOV_CAPTURE_CHECK" scroll-position "$work/second.png" "$screen_bin") \
      || fail "after holding Down the screen is not the picture at any scroll position"
    [ "$position" -ge 16 ] || fail "holding Down for ${hold_down} s scrolled only to position $position"
    echo "($case_name) holding Down for ${hold_down} s scrolled to position $position"
  fi

  if [ "$case_name" = heldkey ]; then
    # Esc while Down is held; Down is let go once the program has ended.
    focus
    xdotool keydown Down
    sleep 0.8
    for attempt in 1 2 3; do
      hold Escape "$hold_esc"
      wait_for_file "$work/c/RC.TXT" 10 && break
    done
    xdotool keyup Down 2>/dev/null || true
  else
    # Esc ends the program.
    for attempt in 1 2 3; do
      hold Escape "$hold_esc"
      wait_for_file "$work/c/RC.TXT" 10 && break
    done
  fi
fi

wait_for_file "$work/c/RC.TXT" 120 || fail "$program did not end (no exit code recorded)"
if [ -n "$resident" ]; then
  wait_for_file "$work/c/T2.TXT" 30 || fail "RESIDENT.COM wrote no T2.TXT after the viewer"
  t2_wall=$(date +%s.%N)
fi
wait_for_file "$work/c/AFTER.TXT" 30 || fail "the state checker did not write AFTER.TXT after $program"
for _ in $(seq 100); do
  kill -0 "$dosbox_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$dosbox_pid" 2>/dev/null && fail "DOSBox did not exit at the end of its autoexec"
wait "$dosbox_pid" || true
dosbox_pid=

rc=$(tr -d '\r ' < "$work/c/RC.TXT" | tail -n 1)
[ "$rc" = "$expected_rc" ] || fail "$program ended with exit code $rc, expected $expected_rc"
echo "($case_name) $program ended with exit code $rc"

# The machine state after equals the state before. The timer's largest count is sampled, so it
# may differ by a few counts; everything else must be equal.
before=$(tr -d '\r' < "$work/c/BEFORE.TXT")
after=$(tr -d '\r' < "$work/c/AFTER.TXT")
if [ -z "${KOV_DOS_CHECKER:-}" ]; then
  pit_before=$(sed -n 's/^PITMAX //p' <<< "$before")
  pit_after=$(sed -n 's/^PITMAX //p' <<< "$after")
  [ -n "$pit_before" ] && [ -n "$pit_after" ] || fail "the state files have no PITMAX line"
  [ "$pit_before" -gt 65000 ] || fail "the timer was not at its normal rate before the program: $before"
  diff=$((pit_before - pit_after))
  [ "${diff#-}" -le 64 ] || fail "the timer rate was not given back: largest count $pit_before before, $pit_after after"
  before=$(grep -v '^PITMAX ' <<< "$before")
  after=$(grep -v '^PITMAX ' <<< "$after")
fi
if [ "$case_name" = heldkey ]; then
  # Down was still held after the end: the keyboard's repeats of it went to DOS, as typed.
  before=$(grep -v '^KEYS ' <<< "$before")
  after=$(grep -v '^KEYS ' <<< "$after")
fi
[ "$before" = "$after" ] || fail "the machine state changed:
before:
$before
after:
$after"
echo "($case_name) the machine state after equals the state before"

if [ -n "$resident" ]; then
  t1=$(tr -d '\r' < "$work/c/T1.TXT")
  t2=$(tr -d '\r' < "$work/c/T2.TXT")
  field() { sed -n "s/^$1 \([0-9]*\)$/\1/p" <<< "$2"; }
  [ "$(field RESIDENT "$t1")" = 1 ] || fail "RESIDENT.COM was not on interrupt 0x08 before the viewer: $t1"
  [ "$(field RESIDENT "$t2")" = 1 ] || fail "interrupt 0x08 does not lead to the resident program after the viewer: $t2"
  resident_ticks=$(($(field TICKS "$t2") - $(field TICKS "$t1")))
  bios_ticks=$((($(field BIOS "$t2") - $(field BIOS "$t1") + 65536) % 65536))
  # The two counts are read one after the other: a tick may fall between them.
  [ $((resident_ticks - bios_ticks)) -le 1 ] && [ $((bios_ticks - resident_ticks)) -le 1 ] \
    || fail "the resident program was given $resident_ticks ticks while the BIOS counted $bios_ticks"
  # 18.2065 ticks a second; the wall clock is read when each file appears (polled every 0.1 s).
  # A chain that passed on every 50 Hz tick would count 2.7 times too many.
  elapsed=$(awk -v a="$t1_wall" -v b="$t2_wall" 'BEGIN { printf "%.1f", b - a }')
  awk -v t="$bios_ticks" -v e="$elapsed" 'BEGIN { r = t / 18.2065 / e; exit !(r > 0.6 && r < 1.5) }' \
    || fail "$bios_ticks BIOS ticks in $elapsed s of wall clock is not the BIOS's rate"
  echo "($case_name) the resident program was given all $resident_ticks BIOS ticks of the run" \
       "(${elapsed} s) and has interrupt 0x08 back"
fi

if [ "$case_name" = retrace ]; then
  [ -s "$work/c/RETRACE.TXT" ] || fail "RETRACE.COM wrote no RETRACE.TXT"
  result=$(tr -d '\r' < "$work/c/RETRACE.TXT")
  value() { sed -n "s/^$1 \([0-9]*\)$/\1/p" <<< "$result"; }
  iterations=$(value ITERATIONS)
  frames=$(value FRAMES)
  missed=$(value MISSED)
  longest=$(value LONGEST)
  [ -n "$iterations" ] && [ -n "$frames" ] && [ -n "$missed" ] && [ -n "$longest" ] \
    || fail "RETRACE.TXT is incomplete: $result"
  # 1,092 BIOS ticks (59.98 s) of a 70.086 Hz display: 4,204 frames.
  [ "$frames" -ge 4190 ] && [ "$frames" -le 4220 ] || fail "$frames frames in a minute is not a 70 Hz display"
  [ $((iterations + missed)) = "$frames" ] || fail "iterations and missed retraces do not add up: $result"
  echo "($case_name) $iterations iterations in $frames frames: $missed retraces missed in 59.98 s" \
       "($(awk -v m="$missed" 'BEGIN { printf "%.1f", m * 60 / 59.98 }') a minute), the longest gap" \
       "$longest hundredths of a frame"
fi

if [ -n "$sound" ]; then
  [ -s "$work/sound.raw" ] || fail "SDL's disk audio driver wrote no sound file"
  "$KOV_CAPTURE_CHECK" sound "$work/sound.raw" "$sound" || fail "the sound is not $sound"
fi

finished=1
echo "($case_name) passed"
