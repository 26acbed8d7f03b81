// An operator's output: the waveform's log-sin value at its position plus its attenuation, turned
// back into a linear level by the exponent table (both in ChipTables::SignedLevel).
#ifndef KOV_SYNTH_OPERATOR_H
#define KOV_SYNTH_OPERATOR_H

#include <cstddef>
#include <cstdint>

#include "synth/envelope.h"

namespace synth {

// Signed level of an operator (13 bits and a half bit) at a 10-bit phase with attenuation `att`
// (4.8): the waveform's log value plus the attenuation, turned back into a linear level.
inline std::int32_t OperatorOutput(const std::int16_t* level, const std::uint16_t* wave,
                                   std::uint32_t phase, std::uint32_t att) {
    return level[wave[phase & 0x3FF] + att];
}

// An operator's output over the block at the positions `pos`. Within a run of equal
// attenuation the level table is entered at an offset, which leaves one lookup in the waveform
// and one in the level table per sample.
inline void OperatorBlock(const std::uint16_t* wave, const std::uint32_t* pos,
                          const AttenuationRuns& runs, std::int32_t* out) {
    std::size_t i = 0;
    for (int r = 0; r < runs.count; ++r) {
        const std::int16_t* row = runs.row[r];
        const std::size_t end = runs.end[r];
#pragma GCC unroll 4
        for (; i < end; ++i) out[i] = row[wave[pos[i]]];
    }
}

}  // namespace synth

#endif
