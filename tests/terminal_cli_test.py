#!/usr/bin/env python3
"""`kov view --terminal` in a real terminal (a tmux pane of 80x25): the picture's first rows are
drawn as Unicode in 24-bit colour, holding Down glides the window, Esc ends the program with exit
code 0 and the terminal is given back (main screen, cursor shown), as it is after Ctrl+C and
SIGTERM.

Usage: terminal_cli_test.py KOV SCREEN_BIN
"""
import os
import subprocess
import sys
import time

from tmux_pane import TmuxPane

KOV, SCREEN_BIN = sys.argv[1], sys.argv[2]

# The character set's glyphs for the codes below 0x20 that Python's cp437 codec leaves as
# control characters; code 0 is a blank cell.
LOW_GLYPHS = {0x00: " ", 0x03: "\u2665", 0x0D: "\u266A", 0x0E: "\u266B", 0x18: "\u2191",
              0x19: "\u2193"}

failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def picture_rows():
    data = open(SCREEN_BIN, "rb").read()
    rows = []
    for r in range(len(data) // 160):
        codes = data[160 * r:160 * r + 160:2]
        text = "".join(LOW_GLYPHS[c] if c in LOW_GLYPHS else bytes([c]).decode("cp437")
                       for c in codes)
        rows.append(text.rstrip())
    return rows + [""] * 30  # cleared text memory below the picture


def refusals():
    """Bad uses of --terminal exit 2 with a message, touching no terminal; without a terminal to
    run in, exit 1, as a machine that lacks what the run needs."""
    cases = [
        (["--terminal"], 1, "needs a terminal on standard input and output"),
        (["--terminal", "--headless"], 2, "--headless and --terminal"),
        (["--terminal", "--keys", "0:50"], 2, "need --headless"),
    ]
    for options, code, message in cases:
        run = subprocess.run([KOV, "view", *options, "--frames", "5"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=20)
        if run.returncode != code or message not in run.stderr or run.stdout:
            fail(f"kov view {' '.join(options)}: exit {run.returncode}, stderr {run.stderr!r}, "
                 f"stdout {run.stdout!r}")


def main():
    refusals()
    rows = picture_rows()
    missing = sorted({c for c in open(SCREEN_BIN, "rb").read()[0::2] if c < 0x20 or c == 0x7F}
                     - set(LOW_GLYPHS))
    if missing:
        fail(f"the picture uses codes {missing} this test has no glyphs for")
    with TmuxPane("view", fail) as pane:

        def window_row(lines):
            """The picture row the pane's top line shows, when all 25 lines match rows k..k+24."""
            text = [line.rstrip() for line in lines]
            for k in range(0, 100):
                if text == rows[k:k + 25]:
                    return k
            return None

        def shown_row():
            return window_row(pane.capture().split("\n")[:25])

        def start(name, options="--terminal",
                  environment="TERM=xterm-256color COLORTERM=truecolor"):
            exit_file = pane.start(name, f"env {environment} {KOV} view {options} --seconds 8")
            deadline = time.time() + 5
            top = None
            while time.time() < deadline and top is None:
                time.sleep(0.1)
                top = shown_row()
            return exit_file, top

        exit_file, top = start("esc")
        if top != 0:
            fail("the pane does not show the picture's rows 0-24:\n" + pane.capture())
        if "\x1b[38;2;" not in pane.capture(escapes=True):
            fail("no 24-bit colour in the pane")

        # A terminal made smaller and then larger again has lost what it cut off: the program
        # draws the whole screen again.
        pane.resize(40, 10)
        time.sleep(0.3)
        pane.resize(80, 25)
        time.sleep(0.3)
        if shown_row() != 0:
            fail("not redrawn after a resize:\n" + pane.capture())

        # Down held: the terminal repeats it, here every 50 ms for a second.
        end = time.time() + 1.0
        while time.time() < end:
            pane.keys("Down")
            time.sleep(0.05)
        time.sleep(0.2)
        moved = shown_row()
        if moved is None or moved < 5:
            fail(f"holding Down for a second moved the window to row {moved}, expected "
                 "at least 5:\n" + pane.capture())
        pane.keys("Escape")
        pane.finish("Esc", exit_file, 0)

        # Plain `kov view` on a terminal without a display runs there; 256 colours where the
        # terminal does not say it has 24-bit colour.
        exit_file, top = start("default", "", "-u DISPLAY -u COLORTERM TERM=xterm-256color")
        if top != 0:
            fail("plain kov view without a display did not run in the terminal:\n" +
                 pane.capture())
        escapes = pane.capture(escapes=True)
        if "\x1b[38;2;" in escapes or "\x1b[38;5;" not in escapes:
            fail("without COLORTERM the colours are not from the 256-colour palette")
        pane.keys("Escape")
        pane.finish("plain kov view", exit_file, 0)

        # Ctrl+C and SIGTERM end the program by the signal, and the terminal is restored.
        exit_file, _ = start("ctrl-c")
        pane.keys("C-c")
        pane.finish("Ctrl+C", exit_file, 128 + 2)
        exit_file, _ = start("sigterm")
        pid = int(open(exit_file + ".pid").read())
        os.kill(pid, 15)
        pane.finish("SIGTERM", exit_file, 128 + 15)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
