#!/usr/bin/env python3
"""Writes the heaviest kind of module the structural check lets through, for the DOS program at the
slowest speed it is made for: every timer tick is a line tick (speed 0, each line breaks to line 0
of the next pattern), and the two patterns take turns.

  pattern 0  14 entries that each load an instrument and play a note (210 OPL2 writes a tick)
  pattern 1  PASSED entries for channel 9, which the player reads and passes over, then a note

Usage: heavy_module.py OUT.kov [PASSED]  (PASSED defaults to 955, the most the check takes)
"""
import sys

out = sys.argv[1]
passed = int(sys.argv[2]) if len(sys.argv) > 2 else 955

# Instrument 1: a bright organ-like sound, so that the sound check hears the notes.
instrument = bytes([0x21, 0x21, 0x10, 0x00, 0xF2, 0xF2, 0x24, 0x24, 0x06, 0x00, 0x00])

m = bytearray(b"KOV by VELNORA!!")
m += bytes([0x10, 0x00])  # version; flags: speed 0, 50 ticks a second, no description
m += bytes([1]) + instrument + bytes([0])  # instrument list
m += bytes([2, 0, 1])  # order list: patterns 0 and 1
table = len(m)
m += bytes(64)


def put_pattern(number, entries):
    """One line record (line 0, the last of its pattern) holding `entries` (channel, note, inst/fx,
    param or None); the last-entry flag is set on the last."""
    at = len(m)
    m[table + 2 * number] = at & 0xFF
    m[table + 2 * number + 1] = at >> 8
    m.append(0x80)
    for i, (channel, note, inst_effect, param) in enumerate(entries):
        m.append(channel | (0x80 if i + 1 == len(entries) else 0))
        m.append(note)
        m.append(inst_effect)
        if inst_effect & 0x0F:
            m.append(param)


note = lambda i: 0x40 + (i % 12) + 1  # octave 4, C# up
loaded = [(i % 9, note(i), 0x10, None) for i in range(13)] + [(4, note(13), 0x1D, 0x00)]
put_pattern(0, loaded)
put_pattern(1, [(9, 0, 0x00, None)] * passed + [(0, note(0), 0x0D, 0x00)])
open(out, "wb").write(m)
