#!/usr/bin/env bash
# `kov play` from the outside: the position lines, the missing sound device, bad options, and the
# sound itself through SDL's disk driver (which writes what the device would play to a file).
# Usage: KOV=path/to/kov play_cli_test.sh FIXTURE_DIR
set -u
fixtures=$1
# shellcheck source=cli_test_lib.sh
. "$(dirname "$0")/cli_test_lib.sh"

# Without a terminal: a line per order position (counted from 1), paced by the wall clock. The
# demo's pass: position 1 (pattern 0), then 2 (pattern 1), then its jump back to 1 ends it at 6.6 s;
# the player moves to the next position when it reads a pattern's last line (line 63 of pattern 0
# at tick 252).
start=$(date +%s.%N)
"$KOV" play "$fixtures/demo.kov" --silent --seconds 6 >"$tmp/lines" 2>"$tmp/err" || fail "silent: $(cat "$tmp/err")"
end=$(date +%s.%N)
python3 - "$tmp/lines" "$start" "$end" <<'PY' || fail "silent lines: $(cat "$tmp/lines")"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 2, lines
assert lines[0] == "pos 1 pattern 0 0:00.0", lines
m = re.fullmatch(r"pos 2 pattern 1 0:(\d\d\.\d)", lines[1])
assert m and 4.9 <= float(m.group(1)) <= 5.2, lines
took = float(sys.argv[3]) - float(sys.argv[2])
assert took >= 5.5, "6 s of song in %.2f s" % took
PY

# No sound device: said so, exit 1 (SDL is asked for a driver that does not exist).
SDL_AUDIODRIVER=no-such-driver "$KOV" play "$fixtures/demo.kov" --seconds 1 >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" = 1 ] || fail "no device: exit $rc"
grep -q '^kov play: no sound device (.*); --silent plays without sound$' "$tmp/err" ||
    fail "no device: $(cat "$tmp/err")"

# Bad uses: exit 2 with a message naming what is wrong.
while IFS='|' read -r args want; do
    # shellcheck disable=SC2086
    "$KOV" play $args >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ "$rc" = 2 ] || fail "play $args: exit $rc"
    grep -q -- "$want" "$tmp/err" || fail "play $args: $(cat "$tmp/err")"
done <<EOF_CASES
$fixtures/demo.kov --silent --seconds 0|--seconds
$fixtures/demo.kov --silent --seconds abc|--seconds
$fixtures/demo.kov --silent --seconds 3601|--seconds
$tmp/missing.kov --silent|missing.kov
--silent|MODULE
$fixtures/demo.kov --silent --rate 8000|--rate
EOF_CASES

# A file that is not a module is refused before anything plays, exit 2.
printf 'not a module\0at all' >"$tmp/bad.kov"
"$KOV" play "$tmp/bad.kov" --silent >"$tmp/out" 2>"$tmp/err"
rc=$?
[ "$rc" = 2 ] || fail "not a module: exit $rc"
grep -q '^kov play: .*bad.kov: not a KOV module: its first four bytes are "not "' "$tmp/err" ||
    fail "not a module: $(cat "$tmp/err")"

# The sound: 3 s through the disk driver, against `kov render` of the same 3 s at the same rate.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/live.raw" \
    "$KOV" play "$fixtures/demo.kov" --seconds 3 --stats >"$tmp/out" 2>"$tmp/err" ||
    fail "disk: $(cat "$tmp/err")"
# The figures themselves (latency, underruns) depend on the machine's load: a benchmark's business,
# not this test's; the line must be there.
grep -q 'kov play: 48000 Hz, latency at most .* ms, [0-9]* underruns' "$tmp/err" ||
    fail "disk stats: $(cat "$tmp/err")"
"$KOV" render "$fixtures/demo.kov" -o "$tmp/ref.wav" --seconds 3 2>"$tmp/err" || fail "render: $(cat "$tmp/err")"
python3 "$(dirname "$0")/sound_envelope.py" "$tmp/live.raw" "$tmp/ref.wav" 2.8 ||
    fail "the live sound is not the rendered one"

[ "$failures" = 0 ] && echo "all play checks passed"
exit $((failures > 0))
