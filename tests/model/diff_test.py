#!/usr/bin/env python3
"""Differential test: `kov trace` against the independent model in kov_model.py.

Runs a set of hand-made edge modules and then random well-formed modules (gen_modules.py,
one seed each) through both, and compares the register streams line by line.  On a
difference it prints the module's name or seed, the tick, the lines around the first
difference, and keeps the module file for reproduction.  Exit 0 when everything agrees,
1 on any difference, 2 on a usage or setup error.

    diff_test.py --kov build/kov [--modules 200] [--ticks 3000] [--seed 1]
                 [--skip-seed S ...] [--keep-going] [--only-random | --only-edge]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gen_modules as gen  # noqa: E402
import kov_model  # noqa: E402
from gen_modules import build_module, entry  # noqa: E402

INSTR_A = [0x01, 0x02, 0x8A, 0x10, 0xF2, 0xF3, 0x54, 0x55, 0x0E, 0x01, 0x02]
INSTR_B = [0x21, 0x31, 0x00, 0x3F, 0x1A, 0x2B, 0x3C, 0x4D, 0x07, 0x03, 0x00]
INSTR_C = [0x11, 0x12, 0xFF, 0xC0, 0x81, 0x82, 0x83, 0x84, 0x01, 0x02, 0x03]


def edge_modules():
    """Small modules that each pin one corner of the arithmetic or the sequencing."""
    m = {}
    # A channel never keyed on sits at pitch 65194; sliding up wraps past 65535, and
    # values above 2751 set the key-on bit through SetChannelPitch's quotient bits.
    m["slide_up_wraps_65535"] = build_module(31, {0: [(0, [entry(0, effect=1, param=127),
                                                            entry(4, effect=1, param=1)])]}, [0])
    # Note 1 in octave 0 is pitch 21; sliding down by 128 wraps below 0.
    m["slide_down_wraps_0"] = build_module(20, {0: [(0, [entry(1, note=1, effect=2, param=128),
                                                         entry(2, note=2, effect=1, param=0x80)])]},
                                           [0])
    # Note 12 in octave 7 is pitch 2752 (block 8): the slide walks over 2751/2752 both ways.
    m["slide_across_2751"] = build_module(
        6, {0: [(0, [entry(3, note=12, octave=7, effect=2, param=1),
                     entry(5, note=11, octave=7, effect=1, param=3)]),
                (2, [entry(3, effect=1, param=2), entry(5, effect=2, param=4)]),
                (4, [entry(3, effect=1, param=127)])]}, [0])
    # Tone portamento: positive speed arriving, negative speed wrapping around, speed 0.
    m["portamento_signs"] = build_module(
        8, {0: [(0, [entry(0, note=1, octave=2), entry(1, note=5, octave=6),
                     entry(2, note=7, octave=3)]),
                (1, [entry(0, note=9, octave=3, effect=3, param=40),
                     entry(1, note=2, octave=6, effect=3, param=0xF0),
                     entry(2, note=7, octave=3, effect=3, param=0)]),
                (2, [entry(0, effect=3, param=0), entry(1, effect=3, param=0x80),
                     entry(2, note=1, octave=0, effect=3, param=0x81)]),
                (3, [entry(1, effect=5, param=178), entry(2, effect=5, param=0)]),
                (4, [entry(0, note=13, octave=2, effect=3, param=9),
                     entry(1, note=0, octave=3, effect=3, param=9),
                     entry(2, note=15, effect=3, param=9),
                     entry(6, note=1, octave=1), entry(7, note=1, octave=2)]),
                # 344 steps at 86 a tick: both land exactly on the target on the 4th tick.
                (5, [entry(6, note=1, octave=2, effect=3, param=86),
                     entry(7, note=1, octave=1, effect=3, param=86)])]}, [0])
    # Volume slides at both bounds and the set-volume clamp.
    m["volume_bounds"] = build_module(
        5, {0: [(0, [entry(0, note=1, octave=4, instrument=1, effect=0xC, param=0),
                     entry(1, note=1, octave=4, instrument=2, effect=0xC, param=63),
                     entry(2, note=1, octave=4, instrument=3, effect=0xC, param=200)]),
                (1, [entry(0, effect=0xA, param=49), entry(1, effect=0xA, param=178),
                     entry(2, effect=0xA, param=179)]),
                (2, [entry(0, effect=0xA, param=177), entry(1, effect=0xA, param=1),
                     entry(2, effect=0xA, param=50)]),
                (3, [entry(0, effect=0xA, param=255), entry(1, effect=0xA, param=51)])]},
        [0], instruments=[(1, INSTR_A), (2, INSTR_B), (3, INSTR_C)])
    # Instruments: 20 through bit 7 of the note byte, 3 defined twice, 7 undefined,
    # a note byte of 0 that carries instrument bits, and a key off that loads an instrument.
    m["instrument_numbers"] = build_module(
        3, {0: [(0, [entry(0, note=9, octave=4, instrument=20),
                     entry(1, note=4, octave=1, instrument=3),
                     entry(2, note=4, octave=1, instrument=7),
                     (3, 0, 0x5C, 40),
                     entry(4, note=15, instrument=20, effect=0xC, param=30)])]},
        [0], instruments=[(3, INSTR_A), (20, INSTR_B), (3, INSTR_C)],
        description=b"\x01\x07\x1b[m \xff", signature=b"KOV xxxxxxxxxxxx")
    # Breaks: to a line the next pattern has, to one it lacks, to the end of a pattern,
    # into a pattern without data, on the last order entry through jumps, and a second
    # break on the same line that must not be taken; set speed before a break.
    m["pattern_breaks"] = build_module(
        2, {0: [(0, [entry(0, note=1, octave=3, effect=1, param=5),
                     entry(1, effect=0xF, param=3), entry(2, effect=0xD, param=5),
                     entry(3, effect=0xD, param=9)])],
            1: [(3, [entry(0, note=2, octave=3)]), (5, [entry(1, note=3, octave=3)]),
                (7, [entry(2, effect=0xD, param=63)])],
            2: [(10, [entry(0, effect=0xD, param=64)]), (62, [entry(0, effect=0xD, param=4)]),
                (63, [entry(0, note=5)])]},
        [0, 1, 2, 5, 1, 0x81, 0x83])
    # Speed 0: lines of 256 ticks, and a break under speed 0 leads to the very next tick.
    m["speed_zero"] = build_module(
        0x40, {0: [(0, [entry(0, note=3, octave=3, effect=1, param=1)]),
                   (1, [entry(0, effect=0xF, param=0), entry(1, effect=0xD, param=2)])],
               1: [(2, [entry(1, note=4, octave=2, effect=0xF, param=1)]),
                   (3, [entry(1, effect=0xF, param=0)])]},
        [0, 1])
    # Every effect number with a parameter, on one line, over a sounding note.
    m["all_effects"] = build_module(
        4, {0: [(0, [entry(c, note=c + 1, octave=c % 8, instrument=1) for c in range(9)]),
                (1, [entry(c, effect=e, param=(17 * e + 3) & 0xFF) for c, e in
                     enumerate((1, 2, 4, 6, 7, 8, 9, 0xB, 0xE))]),
                (2, [entry(c, effect=e, param=p) for c, (e, p) in
                     enumerate(((5, 60), (0xA, 20), (0xC, 64), (0xF, 5), (3, 200),
                                (0xA, 0), (1, 0), (2, 0), (0xD, 255)))])]},
        [0, 0x80], instruments=[(1, INSTR_C)])
    # Every offset above 0xFD00: a long description pushes the sections to the top of the
    # 16-bit range, so no offset may be read as signed.
    m["high_offsets"] = build_module(
        3, {7: [(0, [entry(0, note=5, octave=4, instrument=9, effect=0xA, param=2)]),
                (1, [entry(8, note=12, octave=2, instrument=31, effect=0xD, param=1)])],
            31: [(1, [entry(0, effect=0xF, param=2)]), (2, [entry(4, note=3, instrument=9)])]},
        [7, 31, 0x80], instruments=[(9, INSTR_B), (31, INSTR_C)],
        description=bytes(1 + i % 255 for i in range(65000)))
    return m


def run_kov(kov, path, ticks):
    proc = subprocess.run([kov, "trace", path, "--ticks", str(ticks)],
                          capture_output=True, text=True, timeout=120)
    return proc.returncode, proc.stdout.splitlines(), proc.stderr.strip()


def model_lines(data, ticks):
    return kov_model.format_writes(kov_model.trace(data, ticks))


def first_difference(expected, actual):
    for i, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return i
    if len(expected) != len(actual):
        return min(len(expected), len(actual))
    return None


def report(name, path, expected, actual, index):
    def tick_of(lines):
        return lines[index].split()[0] if index < len(lines) else "end"
    print(f"DIFFERENCE in {name} at write #{index + 1}: model tick {tick_of(expected)}, "
          f"kov tick {tick_of(actual)}")
    print(f"  module kept at {path}")
    lo = max(0, index - 4)
    hi = index + 6
    print("  model:" + "".join(f"\n    {'>' if i == index else ' '} {line}"
                                for i, line in enumerate(expected[lo:hi], lo)))
    print("  kov:  " + "".join(f"\n    {'>' if i == index else ' '} {line}"
                                for i, line in enumerate(actual[lo:hi], lo)))


def check_module(kov, name, data, ticks, workdir):
    """True when kov and the model agree on the module; reports and keeps it otherwise."""
    path = os.path.join(workdir, f"{name}.kov")
    with open(path, "wb") as f:
        f.write(data)
    code, actual, err = run_kov(kov, path, ticks)
    if code != 0:
        print(f"DIFFERENCE in {name}: kov trace exited {code}: {err}")
        print(f"  module kept at {path}")
        return False
    try:
        expected = model_lines(data, ticks)
    except (kov_model.ModuleReadError, kov_model.StartRefused) as exc:
        print(f"MODEL FAILED on {name}: {exc}")
        print(f"  module kept at {path}")
        return False
    index = first_difference(expected, actual)
    if index is None:
        os.remove(path)
        return True
    report(name, path, expected, actual, index)
    print(f"  reproduce: {kov} trace {path} --ticks {ticks}")
    print(f"        and: python3 {os.path.abspath(kov_model.__file__)} {path} --ticks {ticks}")
    return False


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--kov", required=True, help="path of the kov binary")
    ap.add_argument("--modules", type=int, default=200, help="random modules to run")
    ap.add_argument("--ticks", type=int, default=3000, help="timer interrupts per module")
    ap.add_argument("--seed", type=int, default=1, help="seed of the first random module")
    ap.add_argument("--skip-seed", type=int, action="append", default=[],
                    help="seed of an already reported difference to pass over")
    ap.add_argument("--keep-going", action="store_true",
                    help="run every module instead of stopping at the first difference")
    group = ap.add_mutually_exclusive_group()
    group.add_argument("--only-random", action="store_true")
    group.add_argument("--only-edge", action="store_true")
    args = ap.parse_args(argv)

    if not (os.path.isfile(args.kov) and os.access(args.kov, os.X_OK)):
        print(f"{args.kov}: not an executable file", file=sys.stderr)
        return 2
    if args.modules < 0 or args.ticks < 0:
        print("--modules and --ticks must not be negative", file=sys.stderr)
        return 2

    workdir = tempfile.mkdtemp(prefix="kov_model_diff_")
    cases = []
    if not args.only_random:
        cases += [(f"edge_{name}", data) for name, data in edge_modules().items()]
    if not args.only_edge:
        skip = set(args.skip_seed)
        cases += [(f"seed_{seed}", seed) for seed in range(args.seed, args.seed + args.modules)
                  if seed not in skip]

    failed = []
    for name, data in cases:
        if isinstance(data, int):
            data = gen.generate(data)
        if not check_module(args.kov, name, data, args.ticks, workdir):
            failed.append(name)
            if not args.keep_going:
                break
    if failed:
        print(f"{len(failed)} of {len(cases)} modules differ: {' '.join(failed)}")
        print(f"modules kept in {workdir}")
        return 1
    os.rmdir(workdir)
    print(f"{len(cases)} modules agree over {args.ticks} ticks each")
    return 0


if __name__ == "__main__":
    sys.exit(main())
