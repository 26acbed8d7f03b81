#!/usr/bin/env python3
"""The program's song, as `kov render` makes it sound, carries its melody at the written pitches.

Renders the module at the chip's native rate, reads every key-on of the lead (channel 4) and the
arpeggio (channel 5) from `kov trace`, and for each note measures the sound's power at the note's
pitch against a quarter tone above and below (Goertzel filters on 2,048 samples, 30 ms after the
key-on). The melody is heard when the written pitch is the stronger for nearly every note.

Usage: song_pitch_test.py KOV MODULE
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 49716
TICKS = 3000  # 60 s at 50 ticks a second


def key_ons(trace_lines):
    """(tick, channel, frequency) of every key on: A0+c then B0+c with bit 5, in one tick."""
    last_a = {}
    for line in trace_lines:
        t, r, v = line.split()
        t, r, v = int(t), int(r, 16), int(v, 16)
        if 0xA0 <= r <= 0xA8:
            last_a[r - 0xA0] = (t, v)
        elif 0xB0 <= r <= 0xB8 and v & 0x20 and t > 0:
            c = r - 0xB0
            if c in last_a and last_a[c][0] == t:
                fnum = (v & 3) << 8 | last_a[c][1]
                yield t, c, fnum * RATE / 2 ** (20 - ((v >> 2) & 7))


def power(samples, f):
    k = 2 * math.cos(2 * math.pi * f / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def main():
    kov, module = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "song.wav")
        subprocess.run([kov, "render", module, "-o", wav, "--rate", str(RATE), "--seconds", str(TICKS / 50)],
                       check=True)
        with wave.open(wav) as w:
            n = w.getnframes()
            sound = struct.unpack("<%dh" % n, w.readframes(n))
    trace = subprocess.run([kov, "trace", module, "--ticks", str(TICKS)], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    failures = 0
    for channel, name in ((4, "lead"), (5, "arpeggio")):
        heard = total = 0
        for t, c, f in key_ons(trace):
            if c != channel:
                continue
            start = int(t * RATE / 50 + 0.03 * RATE)
            window = sound[start:start + 2048]
            if len(window) < 2048:
                continue
            p = power(window, f)
            total += 1
            heard += p > power(window, f * 2 ** (-1 / 24)) and p > power(window, f * 2 ** (1 / 24))
        print(f"{name}: the written pitch is the strongest in {heard} of {total} notes")
        if total < 20 or heard < 0.95 * total:
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
