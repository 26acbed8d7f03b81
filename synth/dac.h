// The YM3014 DAC the YM3812 feeds: its floating-point format as the samples come out of it.
#ifndef KOV_SYNTH_DAC_H
#define KOV_SYNTH_DAC_H

#include <algorithm>
#include <cstdint>

namespace synth {

// The DAC's floating-point format, 10-bit mantissa and 3-bit exponent: the sum of the channels,
// clipped to 16 bits, loses the low bits that do not fit (cleared, so negative values move towards
// minus infinity).
inline std::int16_t DacRoundTrip(std::int32_t value) {
    value = std::min(std::max(value, -32768), 32767);
    // Each doubling of the magnitude past 511 costs the mantissa one more low bit: the bits
    // above bit 8 smeared downwards give the mask of the lost bits (shifts rather than a bit
    // count, so that it vectorizes).
    const std::int32_t magnitude = value ^ (value >> 31);
    std::int32_t dropped = magnitude >> 9;
    dropped |= dropped >> 1;
    dropped |= dropped >> 2;
    dropped |= dropped >> 4;
    return static_cast<std::int16_t>(value & ~dropped);
}

}  // namespace synth

#endif
