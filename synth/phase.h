// The phase generator: each operator's phase accumulator, its increment from the F-number, block
// and multiplier (and the vibrato), and the waveform positions of a block.
#ifndef KOV_SYNTH_PHASE_H
#define KOV_SYNTH_PHASE_H

#include <cstddef>
#include <cstdint>

#include "synth/ym3812.h"

namespace synth {

// Phase increment per sample in 10.10 fixed point (a full waveform cycle is 2^20):
// F-number << block, times the multiple. `pm` is the vibrato LFO's output in eighths of the
// F-number's top three bits (so the deviation grows with pitch, about 7 or 14 cents). The
// F-number is carried with two fraction bits and kept to those 12 bits, so vibrato on an
// F-number near 0x3FF wraps around; the shift by a low block drops the fraction bits again.
inline std::uint32_t PhaseStep(std::uint32_t fnum, std::uint32_t block, std::uint32_t multiple_x2,
                               std::int32_t pm) {
    std::int32_t f = static_cast<std::int32_t>(fnum << 2);
    f += (pm * static_cast<std::int32_t>(fnum >> 7)) >> 1;
    const std::uint32_t f12 = static_cast<std::uint32_t>(f) & 0xFFF;
    return (((f12 << block) >> 2) * multiple_x2) >> 1;
}

// Phase over the block: the accumulator advances by the step before each sample is computed;
// bits 10-19 of each new value are the sample's waveform position. (The short loops over a block
// here are unrolled beyond what the vectorizer does by itself: their counting and branching
// otherwise cost about as much as their work.)
inline void PhaseBlock(Operator& op, std::uint32_t step, std::size_t n, std::uint32_t* out) {
    std::uint32_t p = op.phase;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < n; ++j) {
        p += step;
        out[j] = (p >> 10) & 0x3FF;
    }
    op.phase = p;
}

// Phase over the block for an operator whose positions nobody reads (a silent one).
inline void SkipPhase(Operator& op, std::uint32_t step, std::size_t n) {
    op.phase += step * static_cast<std::uint32_t>(n);
}

// A carrier's waveform positions: its own phase moved by a modulator's output (14-bit levels,
// halved to the 13 bits that reach the phase: a full-level output, 4084, moves it by almost four
// cycles of 1024 positions).
inline void ModulatedPhaseBlock(Operator& op, std::uint32_t step, const std::int32_t* mod,
                                std::size_t n, std::uint32_t* out) {
    std::uint32_t p = op.phase;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < n; ++j) {
        p += step;
        out[j] = ((p >> 10) + static_cast<std::uint32_t>(mod[j] >> 1)) & 0x3FF;
    }
    op.phase = p;
}

}  // namespace synth

#endif
