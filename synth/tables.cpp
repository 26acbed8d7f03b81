#include "synth/tables.h"

#include <cmath>
#include <numbers>

namespace synth {

ChipTables BuildTables() {
    ChipTables t{};
    for (int i = 0; i < 256; ++i) {
        // The log-sin ROM holds the first quarter of a sine, sampled at the middle of each of
        // its 256 steps, as attenuation in 4.8 fixed point.
        const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
        t.LogSin[i] = static_cast<std::uint16_t>(std::lround(-std::log2(s) * 256.0));
        // The exponent ROM: the fraction of 2^(i/256) in ten bits; the chip adds the leading 1.
        t.Exp[i] = static_cast<std::uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    // Full sine: the second quarter mirrors the first, the second half is the first with the
    // sign bit (WaveSign) set.
    auto& sine = t.Waveform[0];
    for (int i = 0; i < 1024; ++i) {
        const int q = (i & 0x100) ? (~i & 0xFF) : (i & 0xFF);
        sine[i] = static_cast<std::uint16_t>(t.LogSin[q] | ((i & 0x200) ? WaveSign : 0));
    }
    // The silent parts of the other waveforms use the sine's smallest step (its entry 0), not
    // a true zero, so they still carry a level of 12/4084 at full volume. Open question: the
    // chip may instead force full attenuation there (a true zero); the difference is below
    // -50 dB and measurements of real chips have not settled it.
    const std::uint16_t quiet = sine[0];
    for (int i = 0; i < 1024; ++i) {
        t.Waveform[1][i] = (i & 0x200) ? quiet : sine[i];  // half sine
        t.Waveform[2][i] = sine[i] & ~WaveSign;            // absolute sine
        t.Waveform[3][i] = (i & 0x100) ? quiet : std::uint16_t(sine[i] & ~WaveSign);  // quarter
    }
    // Attenuation to level: the 2^-x mantissa (1024 + Exp, the ROM read backwards) shifted by
    // the whole part, with one bit more than the 13-bit level the chip's operator outputs; the
    // sign is applied to the magnitude, so halving a negative level later rounds it down.
    for (int a = 0; a < 0x2000; ++a) {
        const std::int32_t level =
            static_cast<std::int32_t>(((0x400u | t.Exp[255 - (a & 0xFF)]) << 2) >> (a >> 8));
        t.SignedLevel[a] = static_cast<std::int16_t>(level);
        t.SignedLevel[a | WaveSign] = static_cast<std::int16_t>(-level);
    }
    // Multiplier register -> multiple x2. The chip's table has no 11, 13 or 14: 11 -> 10,
    // 13 -> 12, 14 -> 15.
    t.MultipleX2 = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    // Key-scale level ROM, listed as read from the chip: close to 64 + 8*log2(i/16), but no
    // single rounding of that formula gives every entry.
    t.KeyScaleLevel = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
    return t;
}

std::uint32_t AttenuationToLevel(std::uint32_t attenuation) {
    if ((attenuation >> 8) >= 32) return 0;
    return ((0x400u | Tables().Exp[255 - (attenuation & 0xFF)]) << 1) >> (attenuation >> 8);
}

}  // namespace synth
