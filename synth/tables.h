// The chip's ROMs and fixed tables, computed once from their defining formulas (the two small
// tables that follow no formula are listed as read from the chip).
#ifndef KOV_SYNTH_TABLES_H
#define KOV_SYNTH_TABLES_H

#include <array>
#include <cstdint>

namespace synth {

struct ChipTables {
    // Quarter sine as attenuation, 4.8 fixed point (256 = 6.02 dB):
    // LogSin[i] = round(-log2(sin((i + 0.5) * pi / 512)) * 256).
    std::array<std::uint16_t, 256> LogSin;
    // Exponent ROM: Exp[i] = round((2^(i / 256) - 1) * 1024), the fraction of 2^(i/256) in ten
    // bits. The operator reads it at 255 - (attenuation & 0xFF), so that a larger attenuation
    // gives a smaller level.
    std::array<std::uint16_t, 256> Exp;
    // One full cycle of each waveform, 1024 phase steps: attenuation in bits 0-12 (4.8 fixed
    // point), sign in bit 13 (WaveSign).
    std::array<std::array<std::uint16_t, 1024>, 4> Waveform;
    // Signed operator level by waveform entry + envelope attenuation (sign in bit 13, attenuation
    // below it): +-(AttenuationToLevel x 2), the 13-bit level with the half bit the operator keeps.
    std::array<std::int16_t, 16384> SignedLevel;
    // Frequency multiplier register -> multiple, times two (so that 1/2 is exact).
    std::array<std::uint8_t, 16> MultipleX2;
    // Key-scale level ROM by the top four F-number bits, 0.75 dB steps; every block below 8
    // takes 8 steps (6 dB) off, down to 0.
    std::array<std::uint8_t, 16> KeyScaleLevel;
};
// The tables are built once, on first use.
ChipTables BuildTables();
inline const ChipTables& Tables() {
    static const ChipTables tables = BuildTables();
    return tables;
}
inline constexpr std::uint16_t WaveSign = 0x2000;
// Operator attenuation (4.8 fixed point) from which every waveform entry gives level 0: the
// mantissa is below 2^13, so a whole part of 13 shifts it out entirely (about 78 dB, envelope
// attenuation 832 and up). An operator at or past it adds nothing and is not computed.
inline constexpr std::uint32_t SilentAttenuation = 13 * 256;

// Attenuation (4.8 fixed point, any size) to linear level, 13 bits: (1024 + Exp) * 2 >> whole
// part, so 0 gives 4084 and every 256 halves it.
std::uint32_t AttenuationToLevel(std::uint32_t attenuation);

}  // namespace synth

#endif
