"""Reference model of the KOV player's OPL2 register stream.

Written independently of the C++ player, from the format's own description, so that the
two can be compared write for write.  `trace(module, ticks)` returns what `kov trace`
prints: a list of (tick, register, value) where tick 0 holds the writes made inside
StartModule and tick k the writes made by the k-th PlayerTick after it returned.

The model starts from a fresh program: every ChannelState field 0 and InstrumentTable
empty.  Widths are kept explicit: every 8-bit field is masked with 0xFF after each change
and every LinearPitch / offset with 0xFFFF.
"""

OPERATOR_OFFSETS = (0x20, 0x21, 0x22, 0x28, 0x29, 0x2A, 0x30, 0x31, 0x32)

# F-numbers of notes 1..12 (index 0 unused).
NOTE_FREQ_TABLE = (0, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5,
                   0x202, 0x220, 0x241, 0x263, 0x287, 0x2AE)

MASTER_VOLUME = 64


class ModuleReadError(Exception):
    """The player would read a byte outside the module."""


class StartRefused(Exception):
    """StartModule returned a status other than 0; .writes holds what it wrote."""

    def __init__(self, status, writes):
        super().__init__(f"StartModule refused the module with status {status}")
        self.status = status
        self.writes = writes


def _signed8(value):
    return value - 0x100 if value & 0x80 else value


class Channel:
    __slots__ = ("volume_shadow", "freq_low_shadow", "key_block_shadow",
                 "tone_porta_speed", "tone_porta_target", "tone_porta_active",
                 "pitch_slide", "volume_slide")

    def __init__(self):
        self.volume_shadow = 0
        self.freq_low_shadow = 0
        self.key_block_shadow = 0
        self.tone_porta_speed = 0
        self.tone_porta_target = 0
        self.tone_porta_active = 0
        self.pitch_slide = 0
        self.volume_slide = 0


class Player:
    """PlayerState and the operations that write the chip, over one module."""

    def __init__(self, module):
        self.module = bytes(module)
        self.channels = [Channel() for _ in range(9)]
        self.instrument_table = [0] * 32  # indexed 1..31
        self.speed = 0
        self.tick_countdown = 0
        self.order_count = 0
        self.order_list_offset = 0
        self.order_pos = 0
        self.pattern_table_offset = 0
        self.pattern_ptr = 0
        self.current_line = 0
        self.playing = False
        self.tick = 0
        self.writes = []

    # -- module access ---------------------------------------------------------------

    def byte(self, offset):
        offset &= 0xFFFF
        if offset >= len(self.module):
            raise ModuleReadError(f"read of offset {offset} past the module's "
                                  f"{len(self.module)} bytes")
        return self.module[offset]

    def word(self, offset):
        return self.byte(offset) | (self.byte(offset + 1) << 8)

    # -- chip access -----------------------------------------------------------------

    def opl_write(self, reg, value):
        self.writes.append((self.tick, reg & 0xFF, value & 0xFF))

    def opl_reset(self):
        for reg in range(0x20, 0xF6):
            self.opl_write(reg, 0x3F if 0x43 <= reg <= 0x54 else 0x00)

    def get_channel_pitch(self, c):
        ch = self.channels[c]
        fnum = (ch.key_block_shadow & 0x03) * 256 + ch.freq_low_shadow
        block = (ch.key_block_shadow >> 2) & 0x07
        return (block * 344 + fnum - 342) & 0xFFFF

    def set_channel_pitch(self, c, pitch):
        ch = self.channels[c]
        pitch &= 0xFFFF
        q, r = divmod(pitch, 344)
        fnum = r + 342
        kb = (ch.key_block_shadow & 0xE0) | ((q * 4) & 0xFF) | (fnum >> 8)
        ch.key_block_shadow = kb & 0xFF
        self.opl_write(0xB0 + c, ch.key_block_shadow)
        ch.freq_low_shadow = fnum & 0xFF
        self.opl_write(0xA0 + c, ch.freq_low_shadow)

    def set_channel_volume(self, c, volume):
        ch = self.channels[c]
        v = ((MASTER_VOLUME * (volume & 0xFF)) & 0xFFFF) >> 6
        if v >= 64:
            v = 63
        level = (ch.volume_shadow & 0xC0) | (v ^ 0x3F)
        ch.volume_shadow = level
        self.opl_write(OPERATOR_OFFSETS[c] + 0x23, level)

    def refresh_channel_volume(self, c):
        self.set_channel_volume(c, (self.channels[c].volume_shadow & 0x3F) ^ 0x3F)

    # -- start and stop ---------------------------------------------------------------

    def stop_module(self):
        self.playing = False
        self.opl_reset()

    def start_module(self):
        """StartModule with a chip present and the player installed."""
        self.tick = 0
        self.stop_module()
        self.opl_write(0x01, 0x20)
        self.opl_write(0x08, 0x00)
        self.opl_write(0xBD, 0x00)
        if self.module[:4] != b"KOV ":
            raise StartRefused(3, list(self.writes))
        if self.byte(16) != 0x10:
            raise StartRefused(4, list(self.writes))
        flags = self.byte(17)
        self.speed = flags & 0x1F
        p = 18
        if flags & 0x80:
            while self.byte(p) != 0:
                p += 1
            p += 1
        while True:
            n = self.byte(p)
            p += 1
            if n == 0:
                break
            if n <= 31:
                self.instrument_table[n] = p & 0xFFFF
            p += 11
        self.order_count = self.byte(p)
        p += 1
        self.order_list_offset = p & 0xFFFF
        self.pattern_table_offset = (self.order_list_offset + self.order_count) & 0xFFFF
        first = self.byte(self.order_list_offset)
        self.pattern_ptr = self.word(self.pattern_table_offset + 2 * first)
        self.order_pos = 0
        self.tick_countdown = 0
        self.current_line = 0
        self.playing = True

    # -- notes and effects ----------------------------------------------------------

    def load_instrument(self, c, n):
        r = self.instrument_table[n]
        if r == 0:
            return
        rec = [self.byte(r + i) for i in range(11)]
        self.channels[c].volume_shadow = rec[2]
        m = OPERATOR_OFFSETS[c]
        for reg, idx in ((m, 1), (m + 3, 0), (m + 0x20, 3), (m + 0x23, 2),
                         (m + 0x40, 5), (m + 0x43, 4), (m + 0x60, 7), (m + 0x63, 6),
                         (m + 0xC0, 10), (m + 0xC3, 9), (0xC0 + c, 8)):
            self.opl_write(reg, rec[idx])

    @staticmethod
    def volume_slide_of(p):
        return p if p < 50 else (-(p - 50)) & 0xFF

    def play_event(self, c, note, instr_effect, param):
        """One channel entry; returns the target line of a pattern break, or None."""
        ch = self.channels[c]
        effect = instr_effect & 0x0F
        if note != 0:
            number = note & 0x0F
            octave = (note >> 4) & 0x07
            if effect == 3:
                if not 1 <= number <= 12:
                    return None
                ch.tone_porta_target = (octave * 344 + NOTE_FREQ_TABLE[number] - 342) & 0xFFFF
                ch.tone_porta_active = 1
                if param != 0:
                    ch.tone_porta_speed = param
                return None
            ch.key_block_shadow &= 0xDF
            self.opl_write(0xB0 + c, ch.key_block_shadow)
            instrument = ((note >> 7) << 4) | (instr_effect >> 4)
            if instrument != 0:
                self.load_instrument(c, instrument)
            # Note numbers 0, 13 and 14 in a nonzero note byte act as a key off (the
            # host's documented choice for entries the format leaves open).
            if 1 <= number <= 12:
                self.refresh_channel_volume(c)
                fnum = NOTE_FREQ_TABLE[number]
                kb = 0x20 | (octave << 2) | (fnum >> 8)
                ch.freq_low_shadow = fnum & 0xFF
                ch.key_block_shadow = kb
                self.opl_write(0xA0 + c, ch.freq_low_shadow)
                self.opl_write(0xB0 + c, kb)
        if effect == 1:
            ch.pitch_slide = param
        elif effect == 2:
            ch.pitch_slide = (-param) & 0xFF
        elif effect == 3:
            if param != 0:
                ch.tone_porta_speed = param
            ch.tone_porta_active = 1
        elif effect == 5:
            ch.volume_slide = self.volume_slide_of(param)
            ch.tone_porta_active = 1
        elif effect == 0xA:
            ch.volume_slide = self.volume_slide_of(param)
        elif effect == 0xC:
            self.set_channel_volume(c, param)
        elif effect == 0xD:
            if param < 64:
                return param
        elif effect == 0xF:
            self.speed = param
        return None

    def apply_tick_effects(self):
        for c in range(9):
            ch = self.channels[c]
            if ch.pitch_slide != 0:
                p = (self.get_channel_pitch(c) + _signed8(ch.pitch_slide)) & 0xFFFF
                self.set_channel_pitch(c, p)
            if ch.volume_slide != 0:
                v = 63 - (ch.volume_shadow & 63)
                if ch.volume_slide & 0x80:
                    v = (v + (0x100 - ch.volume_slide)) & 0xFF
                    if v >= 64:
                        v = 63
                else:
                    v = (v - ch.volume_slide) & 0xFF
                    if v & 0x80:
                        v = 0
                self.set_channel_volume(c, v)
            if ch.tone_porta_active:
                p = self.get_channel_pitch(c)
                t = ch.tone_porta_target
                s = _signed8(ch.tone_porta_speed)
                arrived = False
                if p == t:
                    arrived = True
                elif p > t:
                    p = (p - s) & 0xFFFF
                    arrived = p <= t
                else:
                    p = (p + s) & 0xFFFF
                    arrived = p >= t
                if arrived:
                    p = t
                    ch.tone_porta_active = 0
                self.set_channel_pitch(c, p)

    # -- sequencer ------------------------------------------------------------------

    def advance_order(self):
        self.order_pos = (self.order_pos + 1) & 0xFFFF
        if self.order_pos >= self.order_count:
            self.order_pos = 0
        entry = self.byte(self.order_list_offset + self.order_pos)
        hops = 0
        while entry & 0x80:
            hops += 1
            if hops > 256:
                raise ModuleReadError("the order list's jumps form a cycle")
            self.order_pos = entry & 0x7F
            entry = self.byte(self.order_list_offset + self.order_pos)
        self.pattern_ptr = self.word(self.pattern_table_offset + 2 * entry)
        return self.pattern_ptr != 0

    def entry_length(self, offset):
        return 4 if self.byte(offset + 2) & 0x0F else 3

    def skip_line_record(self, offset):
        e = offset + 1
        while True:
            last = self.byte(e) & 0x80
            e += self.entry_length(e)
            if last:
                return e & 0xFFFF

    def player_tick(self):
        if not self.playing:
            return
        if self.tick_countdown != 0:
            self.tick_countdown = (self.tick_countdown - 1) & 0xFF
            self.apply_tick_effects()
            return
        for ch in self.channels:
            ch.pitch_slide = 0
            ch.volume_slide = 0
            ch.tone_porta_active = 0
        brk = None
        record = self.pattern_ptr
        if record != 0 and (self.byte(record) & 0x7F) == self.current_line:
            e = record + 1
            while True:
                chan = self.byte(e)
                note = self.byte(e + 1)
                instr_effect = self.byte(e + 2)
                param = self.byte(e + 3) if instr_effect & 0x0F else 0
                length = 4 if instr_effect & 0x0F else 3
                c = chan & 0x7F
                if c <= 8:
                    brk = self.play_event(c, note, instr_effect, param)
                    if brk is not None:
                        break
                e += length
                if chan & 0x80:
                    break
            if brk is None:
                self.pattern_ptr = 0 if self.byte(record) & 0x80 else e & 0xFFFF
        if brk is None:
            self.tick_countdown = (self.speed - 1) & 0xFF
            self.current_line += 1
            if self.current_line == 64:
                self.current_line = 0
                self.advance_order()
        else:
            self.tick_countdown = self.speed
            self.current_line = brk
            self.advance_order()
            ptr = self.pattern_ptr
            while ptr != 0:
                line_byte = self.byte(ptr)
                if (line_byte & 0x7F) >= brk:
                    break
                if line_byte & 0x80:
                    ptr = 0
                    break
                ptr = self.skip_line_record(ptr)
            self.pattern_ptr = ptr
        self.apply_tick_effects()

    def run_ticks(self, ticks):
        for k in range(1, ticks + 1):
            self.tick = k
            self.player_tick()


def trace(module, ticks):
    """The register writes of StartModule and of `ticks` timer interrupts after it.

    Raises StartRefused (status 3 or 4) when the header is refused, and ModuleReadError
    when the player would read outside the module.
    """
    player = Player(module)
    player.start_module()
    player.run_ticks(ticks)
    return player.writes


def format_writes(writes):
    return [f"{t} {r:02x} {v:02x}" for t, r, v in writes]


def main(argv=None):
    import argparse
    import sys
    ap = argparse.ArgumentParser(description="Print the model's register stream of a module.")
    ap.add_argument("module")
    ap.add_argument("--ticks", type=int, default=500)
    args = ap.parse_args(argv)
    try:
        with open(args.module, "rb") as f:
            data = f.read()
    except OSError as exc:
        print(f"{args.module}: cannot open: {exc.strerror}", file=sys.stderr)
        return 2
    try:
        writes = trace(data, args.ticks)
    except StartRefused as exc:
        print("\n".join(format_writes(exc.writes)))
        print(f"{args.module}: refused, status {exc.status}", file=sys.stderr)
        return 1
    except ModuleReadError as exc:
        print(f"{args.module}: {exc}", file=sys.stderr)
        return 2
    if writes:
        print("\n".join(format_writes(writes)))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
