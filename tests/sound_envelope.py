#!/usr/bin/env python3
"""Whether live sound is the rendered one: RAW (16-bit mono at 48 kHz, as SDL's disk audio driver
writes what the device would play) against REF.wav (`kov render` of the same music). The live sound
may begin a little later (the device starts on its first block, the program starts its music after
setting up the screen): their envelopes (RMS in 10 ms windows) are compared at the best lag within
100 ms, over the length of the shorter, which must be at least MIN_SECONDS.

Usage: sound_envelope.py RAW REF.wav MIN_SECONDS
"""
import math
import struct
import sys
import wave

WINDOW = 480  # 10 ms at 48 kHz
QUIET = 64    # below this a sample counts as silence (the chip's output at rest is 0)


def from_first_sound(x):
    for i, v in enumerate(x):
        if abs(v) >= QUIET:
            return x[i:]
    return x[:0]


def envelope(x):
    return [math.sqrt(sum(v * v for v in x[i:i + WINDOW]) / WINDOW)
            for i in range(0, len(x) - WINDOW, WINDOW)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    den = math.sqrt(sum((x - ma) ** 2 for x in a) * sum((y - mb) ** 2 for y in b))
    return num / den if den else 0


def main():
    raw = open(sys.argv[1], "rb").read()
    live = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
    w = wave.open(sys.argv[2])
    if w.getframerate() != 48000 or w.getnchannels() != 1:
        sys.exit("the reference is not 48 kHz mono")
    ref = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
    live_env, ref_env = envelope(from_first_sound(live)), envelope(from_first_sound(ref))
    shorter = min(len(live_env), len(ref_env)) * WINDOW / 48000
    if shorter < float(sys.argv[3]):
        sys.exit("only %.2f s of sound to compare (live %.2f s, reference %.2f s)"
                 % (shorter, len(live) / 48000, len(ref) / 48000))
    best = max((correlation(live_env[lag:], ref_env), lag) for lag in range(0, 11))
    print("envelope correlation %.3f at a lag of %d ms" % (best[0], best[1] * 10))
    if best[0] <= 0.95:
        sys.exit("the live sound is not the rendered one")


if __name__ == "__main__":
    main()
