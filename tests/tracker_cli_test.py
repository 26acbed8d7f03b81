#!/usr/bin/env python3
"""`kov play` in a real terminal (a tmux pane of 80x25): the tracker view shows the position, the
line and the time, which advance with the music in step with the wall clock; Right jumps to the
next order position and Left back, Space pauses (the time stops) and resumes, a resized terminal is
drawn afresh, q and Esc quit with exit code 0, Ctrl+C by the signal, and every way out gives the
terminal back (main screen, cursor shown).

Usage: tracker_cli_test.py KOV DEMO_KOV
"""
import re
import sys
import time

from tmux_pane import TmuxPane

KOV, DEMO = sys.argv[1], sys.argv[2]

# The demo's pass: position 1 (pattern 0, speed 4: a line every 4 ticks of 20 ms), then position 2
# (pattern 1) from about 5.1 s, then its jump back to 1 ends one pass at 6.6 s. Positions are shown
# counted from 1.
PASS = "0:06.6"
LINE_SECONDS = 4 * 0.02

POSITION = re.compile(r"pos +(\d+) of +(\d+) +pattern +(\d+) +line +(\d+) +speed +(\d+)")
TIME = re.compile(r"time (\d+):(\d\d\.\d) of (\S+)")

failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def main():
    with TmuxPane("play", fail) as pane:

        def view():
            """The pane read at a moment of the wall clock: (wall, pane, position, time shown)."""
            wall = time.monotonic()
            text = pane.capture()
            pos, shown = POSITION.search(text), TIME.search(text)
            if not pos or not shown:
                return wall, text, None, None
            seconds = int(shown.group(1)) * 60 + float(shown.group(2))
            return wall, text, tuple(int(g) for g in pos.groups()), (seconds, shown.group(3))

        def start(name):
            exit_file = pane.start(name,
                                   f"env TERM=xterm-256color {KOV} play {DEMO} --silent --loop")
            deadline = time.time() + 5
            while time.time() < deadline:
                time.sleep(0.05)
                shown = view()
                if shown[2] is not None:
                    return exit_file, shown
            fail(f"{name}: no tracker view:\n{pane.capture()}")
            return exit_file, None

        exit_file, first = start("q")
        if first is None:
            return 1
        if first[3][1] != PASS:
            fail(f"the length of one pass shows as {first[3][1]}, expected {PASS}")
        if "kov play" not in first[1] or "demo.kov" not in first[1]:
            fail("no title naming the module:\n" + first[1])

        # The time shown keeps to the wall clock, and the line to the time.
        time.sleep(3)
        later = view()
        if later[2] is None:
            fail("the view went away:\n" + later[1])
            return 1
        wall, song = later[0] - first[0], later[3][0] - first[3][0]
        if abs(song - wall) > 0.3:
            fail(f"the time shown moved {song:.2f} s in {wall:.2f} s of wall clock")
        order_pos, _, pattern, line, speed = later[2]
        expected_line = later[3][0] / LINE_SECONDS
        if order_pos != 1 or pattern != 0 or speed != 4 or abs(line - expected_line) > 2:
            fail(f"at {later[3][0]:.1f} s the view shows position {order_pos} pattern "
                 f"{pattern} line {line} speed {speed}, expected position 1 pattern 0 speed 4 "
                 f"line {expected_line:.0f}:\n{later[1]}")
        if "\u2588" not in later[1]:
            fail("no level meter shows while notes sound:\n" + later[1])

        # Right: the next order position (2, counted from 1) from its first line.
        pane.keys("Right")
        time.sleep(0.3)
        after = view()
        if after[2] is None or after[2][0] != 2 or after[2][2] != 1 or after[2][3] > 8 or \
                not 5.0 <= after[3][0] <= 5.6:
            fail(f"Right did not go to position 2 from its start:\n{after[1]}")

        # Space: paused, the time stands still; Space again, it goes on.
        pane.keys("Space")
        time.sleep(0.3)
        paused = view()
        time.sleep(1)
        still = view()
        if "paused" not in paused[1] or paused[3] != still[3] or paused[2] != still[2]:
            fail(f"Space did not pause:\n{paused[1]}\n{still[1]}")
        pane.keys("Space")
        time.sleep(0.5)
        resumed = view()
        if "playing" not in resumed[1] or resumed[3] is None or \
                not 0.3 <= resumed[3][0] - still[3][0] <= 0.7:
            fail(f"Space did not resume:\n{resumed[1]}")

        # Left: back to position 1 from its start.
        pane.keys("Left")
        time.sleep(0.3)
        back = view()
        if back[2] is None or back[2][0] != 1 or back[3][0] > 0.6:
            fail(f"Left did not go back to position 1:\n{back[1]}")

        # A terminal made smaller and larger again has lost what it cut off: drawn afresh.
        pane.resize(30, 8)
        time.sleep(0.3)
        pane.resize(80, 25)
        time.sleep(0.3)
        text = pane.capture()
        if not re.search(r"^  9 ", text, re.M) or "q quit" not in text or \
                "kov play" not in text:
            fail("not drawn afresh after a resize:\n" + text)

        pane.keys("q")
        pane.finish("q", exit_file, 0)

        exit_file, _ = start("esc")
        pane.keys("Escape")
        pane.finish("Esc", exit_file, 0)

        exit_file, _ = start("ctrl-c")
        pane.keys("C-c")
        pane.finish("Ctrl+C", exit_file, 128 + 2)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
