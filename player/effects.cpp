#include "player/effects.h"

#include "player/module.h"
#include "player/opl.h"
#include "player/state.h"

// The volume slide that a parameter encodes, read as signed: positive quieter, negative louder.
// 0..49 quieter by P; 50 none; 51..255 is -(P - 50) in 8 bits: louder by 1..128 up to P = 178,
// then (wrapping) quieter by 127 down to 51.
static int8_t VolumeSlideOf(uint8_t p) {
    if (p < 50) return static_cast<int8_t>(p);
    return static_cast<int8_t>(static_cast<uint8_t>(-(p - 50)));
}

uint8_t PlayEvent(uint8_t channel, uint8_t noteByte, uint8_t instrumentEffect, uint8_t parameter) {
    ChannelState& ch = Player.Channels[channel];
    const uint8_t effect = EntryEffect(instrumentEffect);
    const uint8_t note = EntryNote(noteByte);
    const uint8_t octave = EntryOctave(noteByte);

    if (noteByte != 0) {
        if (effect == EffectTonePorta) {
            // Tone portamento to a new note: only sets up the slide; the sounding note, its key
            // state and the instrument stay.
            if (!IsNote(note)) return NoPatternBreak;
            ch.TonePortaTarget =
                static_cast<uint16_t>(octave * 344 + NoteFreqTable[note - 1] - 342);
            ch.TonePortaActive = 1;
            if (parameter != 0) ch.TonePortaSpeed = parameter;
            return NoPatternBreak;
        }

        // Key off: only the key-on bit (bit 5) is cleared; block and F-number stay.
        ch.KeyBlockShadow &= 0xDF;
        OplWrite(static_cast<uint8_t>(0xB0 + channel), ch.KeyBlockShadow);

        const uint8_t instrument = EntryInstrument(noteByte, instrumentEffect);
        if (instrument != 0) LoadInstrument(channel, instrument);

        // Note 15 keys off. Note numbers 13 and 14, and 0 in a nonzero note byte, have no
        // F-number; they are played as a key off too.
        if (IsNote(note)) {
            RefreshChannelVolume(channel);
            const uint16_t f = NoteFreqTable[note - 1];
            const uint8_t keyBlock = static_cast<uint8_t>(0x20 | (octave * 4) | (f >> 8));
            ch.FreqLowShadow = static_cast<uint8_t>(f & 0xFF);
            ch.KeyBlockShadow = keyBlock;
            OplWrite(static_cast<uint8_t>(0xA0 + channel), ch.FreqLowShadow);
            OplWrite(static_cast<uint8_t>(0xB0 + channel), keyBlock);
        }
    }

    switch (effect) {
        case EffectPitchSlideUp:
            ch.PitchSlide = static_cast<int8_t>(parameter);
            break;
        case EffectPitchSlideDown:
            ch.PitchSlide = static_cast<int8_t>(static_cast<uint8_t>(-parameter));
            break;
        case EffectTonePorta:  // here only with a note byte of 0: towards the target set last
            if (parameter != 0) ch.TonePortaSpeed = parameter;
            ch.TonePortaActive = 1;
            break;
        case EffectTonePortaVolumeSlide:
            ch.VolumeSlide = VolumeSlideOf(parameter);
            ch.TonePortaActive = 1;
            break;
        case EffectVolumeSlide:
            ch.VolumeSlide = VolumeSlideOf(parameter);
            break;
        case EffectSetVolume:
            SetChannelVolume(channel, parameter);
            break;
        case EffectPatternBreak:
            if (parameter < LinesPerPattern) return parameter;
            break;
        case EffectSetSpeed:
            Player.Speed = parameter;
            break;
        default:
            break;
    }
    return NoPatternBreak;
}

// Instrument record bytes: 0/1 carrier/modulator 0x20 group, 2/3 0x40 group, 4/5 0x60 group,
// 6/7 0x80 group, 8 the channel's 0xC0 register, 9/10 carrier/modulator 0xE0 group.
void LoadInstrument(uint8_t channel, uint8_t instrument) {
    const uint16_t r = Player.InstrumentTable[instrument];
    if (r == 0) return;
    const auto rec = [r](uint8_t i) { return ModuleByte(static_cast<uint16_t>(r + i)); };
    const uint8_t m = OperatorOffsets[channel];
    Player.Channels[channel].VolumeShadow = rec(2);
    OplWrite(m, rec(1));
    OplWrite(static_cast<uint8_t>(m + 0x03), rec(0));
    OplWrite(static_cast<uint8_t>(m + 0x20), rec(3));
    OplWrite(static_cast<uint8_t>(m + 0x23), rec(2));
    OplWrite(static_cast<uint8_t>(m + 0x40), rec(5));
    OplWrite(static_cast<uint8_t>(m + 0x43), rec(4));
    OplWrite(static_cast<uint8_t>(m + 0x60), rec(7));
    OplWrite(static_cast<uint8_t>(m + 0x63), rec(6));
    OplWrite(static_cast<uint8_t>(m + 0xC0), rec(10));
    OplWrite(static_cast<uint8_t>(m + 0xC3), rec(9));
    OplWrite(static_cast<uint8_t>(0xC0 + channel), rec(8));
}

static void ApplyPitchSlide(uint8_t c) {
    const ChannelState& ch = Player.Channels[c];
    if (ch.PitchSlide == 0) return;
    SetChannelPitch(c, static_cast<uint16_t>(GetChannelPitch(c) + ch.PitchSlide));
}

static void ApplyVolumeSlide(uint8_t c) {
    const ChannelState& ch = Player.Channels[c];
    if (ch.VolumeSlide == 0) return;
    uint8_t v = static_cast<uint8_t>(63 - (ch.VolumeShadow & 63));
    v = static_cast<uint8_t>(v - ch.VolumeSlide);
    if (ch.VolumeSlide < 0) {
        if (v >= 64) v = 63;  // at most 63 + 128: never wraps
    } else if (v & 0x80) {
        v = 0;  // went below 0
    }
    SetChannelVolume(c, v);
}

static void ApplyTonePorta(uint8_t c) {
    ChannelState& ch = Player.Channels[c];
    if (ch.TonePortaActive == 0) return;
    uint16_t p = GetChannelPitch(c);
    const uint16_t t = ch.TonePortaTarget;
    const uint16_t s = static_cast<uint16_t>(static_cast<int8_t>(ch.TonePortaSpeed));
    bool arrived;
    if (p == t) {
        arrived = true;
    } else if (p > t) {
        p = static_cast<uint16_t>(p - s);
        arrived = p <= t;
    } else {
        p = static_cast<uint16_t>(p + s);
        arrived = p >= t;
    }
    if (arrived) {
        p = t;
        ch.TonePortaActive = 0;
    }
    SetChannelPitch(c, p);
}

void ApplyTickEffects() {
    for (uint8_t c = 0; c < ChannelCount; ++c) {
        ApplyPitchSlide(c);
        ApplyVolumeSlide(c);
        ApplyTonePorta(c);
    }
}
