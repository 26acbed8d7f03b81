// Small helpers shared by the synthesizer tests: building register streams and measuring output.
#ifndef KOV_TESTS_SYNTH_SYNTH_TEST_UTIL_H
#define KOV_TESTS_SYNTH_SYNTH_TEST_UTIL_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "synth/opl_script.h"
#include "synth/ym3812.h"

namespace synth_test {

using Writes = std::vector<synth::ScriptWrite>;

inline synth::ScriptWrite W(std::uint32_t at, int reg, int value) {
    return {at, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)};
}

inline std::vector<std::int16_t> Render(const Writes& writes, std::uint32_t length) {
    synth::OplScript s;
    s.rate = synth::NativeRateHz;
    s.length = length;
    s.writes = writes;
    return synth::RenderOplScript(s);
}

// Channel 0 as a lone carrier: the modulator never attacks (attack rate 0), so the carrier plays
// its waveform unmodulated. Carrier: attack 15, decay 0, sustaining, total level `tl`.
inline Writes CarrierOnly(int mult, int block, int fnum, int tl = 0, int waveform = 0) {
    return {W(0, 0x01, 0x20),
            W(0, 0x20, 0x01),
            W(0, 0x40, 0x3F),
            W(0, 0x60, 0x00),
            W(0, 0x80, 0xFF),
            W(0, 0x23, 0x20 | mult),
            W(0, 0x43, tl),
            W(0, 0x63, 0xF0),
            W(0, 0x83, 0x0F),
            W(0, 0xE3, waveform),
            W(0, 0xC0, 0x00),
            W(0, 0xA0, fnum & 0xFF),
            W(0, 0xB0, 0x20 | (block << 2) | (fnum >> 8))};
}

// Upward zero crossings per second over [from, to).
inline double Frequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    return crossings * double(synth::NativeRateHz) / double(to - from);
}

inline int PeakAbs(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

}  // namespace synth_test

#endif
