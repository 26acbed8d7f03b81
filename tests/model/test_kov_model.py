"""Facts the model must reproduce before its stream is worth comparing with the player's.

Each case is a number stated for the format's routines (pitch conversions, volume scaling,
slide encodings, sequencing timings), checked on the model alone.
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kov_model  # noqa: E402
from gen_modules import build_module, entry  # noqa: E402

RECORD = [0x01, 0x02, 0x8A, 0x10, 0xF2, 0xF3, 0x54, 0x55, 0x0E, 0x01, 0x02]


def fresh_player():
    return kov_model.Player(build_module(1, {}, [0]))


def ticks_of(writes, reg):
    """Ticks (after the start) of the writes to one register."""
    return [t for t, r, _ in writes if r == reg and t > 0]


class ChannelRoutines(unittest.TestCase):
    def test_get_channel_pitch(self):
        cases = [  # (key/block shadow, F-number low shadow, pitch)
            (0x00, 0x00, 65194),          # never given a pitch
            (0x12, 0x41, 1611),           # block 4, F-number 0x241
            (0x2E, 0xAE, 4 * 344),        # block 3, F-number 686: (b + 1) x 344
        ]
        for kb, fl, pitch in cases:
            with self.subTest(kb=kb, fl=fl):
                p = fresh_player()
                p.channels[2].key_block_shadow = kb
                p.channels[2].freq_low_shadow = fl
                self.assertEqual(p.get_channel_pitch(2), pitch)

    def test_set_channel_pitch_writes(self):
        cases = [  # (shadow before, pitch, 0xB0 value, 0xA0 value)
            (0xE3, 0, 0xE1, 0x56),
            (0x00, 2751, 0x1E, 0xAD),
            (0xA0, 2751, 0xBE, 0xAD),
            (0x00, 2752, 0x21, 0x56),     # block 8 switches the key on
            (0x00, 65535, 0xFA, 0x05),
            (0xFF, 65535, 0xFA, 0x05),
            (0x00, 4 * 344, 0x11, 0x56),  # block 4, F-number 342
        ]
        for shadow, pitch, b0, a0 in cases:
            with self.subTest(shadow=shadow, pitch=pitch):
                p = fresh_player()
                p.channels[5].key_block_shadow = shadow
                p.set_channel_pitch(5, pitch)
                self.assertEqual(p.writes, [(0, 0xB5, b0), (0, 0xA5, a0)])
                self.assertEqual(p.channels[5].key_block_shadow, b0)
                self.assertEqual(p.channels[5].freq_low_shadow, a0)

    def test_pitch_round_trip_is_modulo_2752(self):
        p = fresh_player()
        for pitch in (0, 1, 343, 344, 2751, 2752, 3000, 40000, 65535):
            p.set_channel_pitch(0, pitch)
            self.assertEqual(p.get_channel_pitch(0), pitch % 2752, pitch)

    def test_set_channel_volume(self):
        cases = [  # (shadow before, volume, value written)
            (0x00, 0, 0x3F), (0x00, 63, 0x00), (0x00, 64, 0x00), (0x00, 255, 0x00),
            (0xC0, 10, 0xF5), (0x7F, 63, 0x40),
        ]
        for shadow, volume, value in cases:
            with self.subTest(shadow=shadow, volume=volume):
                p = fresh_player()
                p.channels[8].volume_shadow = shadow
                p.set_channel_volume(8, volume)
                self.assertEqual(p.writes, [(0, 0x55, value)])

    def test_refresh_rewrites_the_level(self):
        p = fresh_player()
        p.channels[3].volume_shadow = 0x8A
        p.refresh_channel_volume(3)
        self.assertEqual(p.writes, [(0, 0x2B + 0x20, 0x8A)])


class StartAndEvents(unittest.TestCase):
    def test_start_writes_reset_then_globals(self):
        writes = kov_model.trace(build_module(4, {}, [0]), 0)
        self.assertEqual(len(writes), 217)
        regs = [r for _, r, _ in writes[:214]]
        self.assertEqual(regs, list(range(0x20, 0xF6)))
        levels = {r: v for _, r, v in writes[:214]}
        self.assertEqual({r for r, v in levels.items() if v == 0x3F}, set(range(0x43, 0x55)))
        self.assertEqual(writes[214:], [(0, 0x01, 0x20), (0, 0x08, 0x00), (0, 0xBD, 0x00)])

    def test_refused_headers(self):
        good = build_module(4, {}, [0])
        for data, status in ((b"KOX" + good[3:], 3), (good[:16] + b"\x11" + good[17:], 4)):
            with self.subTest(status=status):
                with self.assertRaises(kov_model.StartRefused) as ctx:
                    kov_model.trace(data, 10)
                self.assertEqual(ctx.exception.status, status)
                self.assertEqual(len(ctx.exception.writes), 217)

    def test_note_with_instrument(self):
        # Instrument 20 through bit 7 of the note byte, note 9 in octave 4 (0xC9, 0x40).
        module = build_module(4, {0: [(0, [entry(0, note=9, octave=4, instrument=20)])]},
                              [0], instruments=[(20, RECORD)])
        self.assertIn(bytes((0x80, 0xC9, 0x40)), module)
        ev = [(r, v) for t, r, v in kov_model.trace(module, 1) if t == 1]
        self.assertEqual(ev, [(0xB0, 0x00),
                              (0x20, 0x02), (0x23, 0x01), (0x40, 0x10), (0x43, 0x8A),
                              (0x60, 0xF3), (0x63, 0xF2), (0x80, 0x55), (0x83, 0x54),
                              (0xE0, 0x02), (0xE3, 0x01), (0xC0, 0x0E),
                              (0x43, 0x8A), (0xA0, 0x41), (0xB0, 0x32)])

    def test_volume_slide_encoding(self):
        cases = [(0, 0), (1, 1), (49, 49), (50, 0), (51, 0xFF), (177, 0x81),
                 (178, 0x80), (179, 127), (255, 51)]
        for param, slide in cases:
            with self.subTest(param=param):
                self.assertEqual(kov_model.Player.volume_slide_of(param), slide)

    def test_pitch_slide_down_sign(self):
        cases = [(0, 0), (1, 0xFF), (128, 0x80), (129, 127), (255, 1)]
        for param, slide in cases:
            with self.subTest(param=param):
                p = fresh_player()
                p.play_event(0, 0, 0x02, param)
                self.assertEqual(p.channels[0].pitch_slide, slide)


class Sequencing(unittest.TestCase):
    def line_ticks(self, module, ticks, reg):
        return ticks_of(kov_model.trace(module, ticks), reg)

    def test_line_lengths(self):
        # A key on (register 0xB0) on every line shows when the lines are played.
        lines = [(ln, [entry(0, note=1)]) for ln in range(4)]
        for speed, expected in ((1, [1, 1, 2, 2, 3, 3, 4, 4]), (3, [1, 1, 4, 4, 7, 7, 10, 10]),
                                (0, [1, 1, 257, 257])):
            with self.subTest(speed=speed):
                got = self.line_ticks(build_module(speed, {0: lines}, [0]), 600, 0xB0)
                self.assertEqual(got[:len(expected)], expected)

    def test_break_waits_speed_plus_one(self):
        module = build_module(3, {0: [(0, [entry(1, effect=0xD, param=2)])],
                                  1: [(1, [entry(0, note=2)]), (2, [entry(0, note=1)])]},
                              [0, 1])
        self.assertEqual(self.line_ticks(module, 10, 0xB0), [5, 5])

    def test_pattern_without_data_lasts_64_lines(self):
        module = build_module(2, {1: [(0, [entry(0, note=1)])]}, [0, 1])
        self.assertEqual(self.line_ticks(module, 200, 0xB0), [129, 129])

    def test_jump_goes_to_target_itself(self):
        # Position 1 jumps to 3, which jumps to 2: pattern 2 (channel 4) follows the break,
        # not pattern 3 at the position after a target (channel 5).
        module = build_module(1, {0: [(0, [entry(0, effect=0xD, param=0)])],
                                  2: [(0, [entry(4, note=1)])], 3: [(0, [entry(5, note=1)])]},
                              [0, 0x83, 2, 0x82, 3])
        writes = kov_model.trace(module, 4)
        self.assertEqual(ticks_of(writes, 0xB4), [3, 3])
        self.assertEqual(ticks_of(writes, 0xB5), [])


if __name__ == "__main__":
    unittest.main()
