"""Builder and seeded random generator of well-formed KOV modules.

`build_module` lays out a module from plain Python values; `generate(seed)` makes a random
module that keeps every rule of the format (so both the player and the model must agree on
it), biased toward the corners where fixed-width arithmetic matters: slides that wrap past
LinearPitch 0, 2751 and 65535, tone portamento with negative speeds, volume slides at the
bounds, speed 0, and pattern breaks to lines that are and are not present.

Run as a program it writes modules to files:  gen_modules.py OUTDIR --count 10 --seed 1
"""

import random

SIGNATURE = b"KOV by VELNORA!!"
VERSION = 0x10

# Effect parameters where the arithmetic changes meaning.
EDGE_PARAMS = (0, 1, 49, 50, 51, 63, 64, 127, 128, 129, 177, 178, 179, 255)


def note_byte(number, octave=0, instrument=0):
    """Note byte of a note number 0..15 in an octave 0..7; carries bit 4 of the instrument."""
    return ((instrument >> 4) & 1) << 7 | (octave & 7) << 4 | (number & 0x0F)


def instr_effect_byte(instrument=0, effect=0):
    return (instrument & 0x0F) << 4 | (effect & 0x0F)


def entry(channel, note=0, instrument=0, effect=0, param=0, octave=0):
    """A channel entry as (channel, note byte, instrument/effect byte, parameter).

    `note` is the note number; a note of 0 gives a note byte of 0 unless `octave` is set
    (that raw form is only well-formed with effect 3)."""
    nb = note_byte(note, octave, instrument) if (note or octave) else 0
    return (channel, nb, instr_effect_byte(instrument, effect), param)


def build_module(flags, patterns, orders, instruments=(), description=None,
                 signature=SIGNATURE, version=VERSION, pattern_table=None):
    """Lay out a module.

    flags        -- the flags byte; bit 7 is set here when a description is given
    patterns     -- {pattern number: [(line, [raw entries])]} with raw entries as made by
                    `entry`: (channel, note byte, instrument/effect byte, parameter)
    orders       -- order entries as bytes: 0..31 a pattern, 0x80 | position a jump
    instruments  -- [(number, 11 record bytes)] in list order
    description  -- bytes without zeros, or None
    pattern_table -- optional {pattern number: offset} overriding computed entries
    """
    out = bytearray(signature[:16].ljust(16, b" "))
    if description is not None:
        flags |= 0x80
    out += bytes((version, flags & 0xFF))
    if flags & 0x80:
        desc = description or b""
        assert 0 not in desc
        out += desc + b"\0"
    for number, record in instruments:
        assert len(record) == 11
        out.append(number)
        out += bytes(record)
    out.append(0)
    assert 1 <= len(orders) <= 255
    out.append(len(orders))
    out += bytes(orders)
    table_at = len(out)
    out += bytes(64)
    offsets = {}
    for number in sorted(patterns):
        lines = patterns[number]
        if not lines:
            continue
        offsets[number] = len(out)
        for li, (line, entries) in enumerate(lines):
            assert entries
            out.append(line | (0x80 if li == len(lines) - 1 else 0))
            for ei, (chan, nb, ie, param) in enumerate(entries):
                out.append(chan | (0x80 if ei == len(entries) - 1 else 0))
                out.append(nb)
                out.append(ie)
                if ie & 0x0F:
                    out.append(param & 0xFF)
    if pattern_table:
        offsets.update(pattern_table)
    for number, off in offsets.items():
        out[table_at + 2 * number] = off & 0xFF
        out[table_at + 2 * number + 1] = off >> 8
    assert len(out) <= 0x10000
    return bytes(out)


# -- random generation ------------------------------------------------------------------

def _param(rng, effect):
    if rng.random() < 0.35:
        return rng.choice(EDGE_PARAMS)
    if effect in (1, 2) and rng.random() < 0.5:
        return rng.choice((rng.randint(100, 127), rng.randint(128, 160), rng.randint(1, 8)))
    if effect == 3 and rng.random() < 0.5:
        # Negative tone portamento speeds move away from the target and wrap.
        # Divisors of 344, the distance of one octave, make a slide land exactly.
        return rng.choice((rng.randint(0x80, 0xFF), rng.randint(1, 40),
                           rng.choice((1, 2, 4, 8, 43, 86))))
    if effect in (5, 0xA) and rng.random() < 0.5:
        return rng.choice((rng.randint(1, 49), rng.randint(51, 177), rng.randint(179, 255)))
    if effect == 0xC and rng.random() < 0.5:
        return rng.choice((0, 63, 64, rng.randint(0, 63)))
    if effect == 0xF:
        # Keep lines mostly short so that a run sees many of them; 0 is 256 ticks.
        r = rng.random()
        if r < 0.05:
            return 0
        if r < 0.12:
            return rng.randint(32, 255)
        return rng.randint(1, 8)
    return rng.randint(0, 255)


EFFECT_WEIGHTS = {0: 10, 1: 8, 2: 8, 3: 9, 4: 1, 5: 6, 6: 1, 7: 1, 8: 1, 9: 1,
                  0xA: 8, 0xB: 1, 0xC: 6, 0xD: 3, 0xE: 1, 0xF: 3}


def _random_entry(rng, channel, line_choices, weights):
    effect = rng.choices(range(16), weights=weights)[0]
    param = _param(rng, effect)
    if effect == 0xD and rng.random() < 0.6:
        # Break to a line that some pattern has, or to one near it.
        param = min(63, max(0, rng.choice(line_choices) + rng.choice((0, 0, 1, -1))))
    instrument = rng.randint(0, 31)
    # Octaves 0 and 7 and the top and bottom notes carry slides across the pitch edges.
    octave = rng.choice((0, 0, 7, 7, rng.randint(0, 7)))
    r = rng.random()
    if r < 0.3:
        return (channel, 0, instr_effect_byte(instrument, effect), param)
    if effect == 3 and r < 0.4:
        # A note byte that names no note 1..12: the entry does nothing.
        number = rng.choice((0, 13, 14, 15))
        nb = note_byte(number, rng.randint(0 if number else 1, 7), instrument)
        return (channel, nb, instr_effect_byte(instrument, effect), param)
    if r < 0.45:
        number = 15
    else:
        number = rng.choice((1, 12, rng.randint(1, 12), rng.randint(1, 12)))
    return (channel, note_byte(number, octave, instrument),
            instr_effect_byte(instrument, effect), param)


def _random_lines(rng):
    density = rng.choice((0.05, 0.2, 0.5, 0.9))
    lines = [ln for ln in range(64) if rng.random() < density]
    return lines or [rng.randint(0, 63)]


def _random_pattern(rng, lines, line_choices, weights):
    records = []
    for line in lines:
        count = rng.choice((1, 1, 2, 3, rng.randint(1, 9)))
        channels = sorted(rng.sample(range(9), count))
        records.append((line, [_random_entry(rng, c, line_choices, weights) for c in channels]))
    return records


def _random_orders(rng, pattern_numbers):
    n = rng.choice((1, 2, rng.randint(2, 8), rng.randint(2, 20), 1 + rng.randint(0, 254) * (rng.random() < 0.2)))
    jump_positions = [i for i in range(1, n) if rng.random() < 0.25]
    orders = [rng.choice(pattern_numbers) for _ in range(n)]
    pattern_positions = [i for i in range(n) if i not in jump_positions]
    resolved = list(pattern_positions)
    # A jump may aim at a pattern entry or at a jump already aimed: no cycle can form.
    # Targets are 7 bits wide, so positions from 128 on can only be reached in turn.
    for pos in rng.sample(jump_positions, len(jump_positions)):
        target = rng.choice([r for r in resolved if r < 128])
        orders[pos] = 0x80 | target
        resolved.append(pos)
    return orders


def generate(seed):
    """A random well-formed module, the same for the same seed."""
    rng = random.Random(seed)
    speed = rng.choice((1, 1, 2, 3, 4, 5, 6, rng.randint(0, 31)))
    flags = speed
    if rng.random() < 0.3:
        flags |= 0x40
    if rng.random() < 0.2:
        flags |= 0x20
    description = None
    if rng.random() < 0.3:
        description = bytes(rng.randint(1, 255) for _ in range(rng.choice((0, 1, 12, 40))))
    signature = SIGNATURE
    if rng.random() < 0.1:
        signature = b"KOV " + bytes(rng.randint(0, 255) for _ in range(12))

    instruments = []
    for _ in range(rng.choice((0, 2, 5, 10, 20))):
        record = [rng.randint(0, 255) for _ in range(11)]
        if rng.random() < 0.3:
            record[2] = rng.choice((0x00, 0x3F, 0xC0, 0xFF, 0x8A))
        instruments.append((rng.randint(1, 31), record))

    numbers = rng.sample(range(32), rng.randint(1, 6))
    with_data = [p for p in numbers if rng.random() < 0.85] or numbers[:1]
    lines = {p: _random_lines(rng) for p in with_data}
    line_choices = [rng.randint(0, 63) for _ in range(3)]
    for ls in lines.values():
        line_choices += rng.sample(ls, min(3, len(ls)))
    # Some modules never break, so that their patterns run to line 63.
    weights = [EFFECT_WEIGHTS[e] for e in range(16)]
    weights[0xD] = rng.choice((0, 1, 3))
    patterns = {p: _random_pattern(rng, lines[p], line_choices, weights) for p in with_data}
    orders = _random_orders(rng, numbers)
    return build_module(flags, patterns, orders, instruments, description, signature)


def main(argv=None):
    import argparse
    import os
    ap = argparse.ArgumentParser(description="Write random well-formed KOV modules.")
    ap.add_argument("outdir")
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--seed", type=int, default=1, help="seed of the first module")
    args = ap.parse_args(argv)
    os.makedirs(args.outdir, exist_ok=True)
    for seed in range(args.seed, args.seed + args.count):
        path = os.path.join(args.outdir, f"random_{seed}.kov")
        with open(path, "wb") as f:
            f.write(generate(seed))
        print(path)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
