// The envelope generator: each operator's attenuation through attack, decay, sustain and release,
// stepped by the global envelope counter, and an operator's attenuation over a block (envelope,
// total level, key-scale level and tremolo) as runs of equal values.
#ifndef KOV_SYNTH_ENVELOPE_H
#define KOV_SYNTH_ENVELOPE_H

#include <cstddef>
#include <cstdint>

#include "synth/tables.h"
#include "synth/ym3812.h"

namespace synth {

// The envelope's attenuation is 10 bits of 0.094 dB; this is silence (about 96 dB).
inline constexpr std::uint32_t EnvelopeMax = 0x3FF;

// Brings the envelopes of a channel's two operators up to date with the registers: the effective
// rate of each state, the sustain level and the fixed attenuation (total level and key-scale
// level). Then each envelope sees its operator's key: key on starts the attack (and restarts the
// waveform), key off the release; and the state changes that have come due are made.
void PrepareEnvelopes(Channel& ch, bool note_select);

// An operator's attenuation over a block: envelope + total level + key-scale level + tremolo,
// saturated to 10 bits, in the 4.8 format of the waveform table (x4). The envelope holds between
// its steps and the tremolo for 64 samples at a time, so the attenuation is kept as runs of equal
// values: run r covers the samples from end[r - 1] (0 for the first run) up to end[r].
struct AttenuationRuns {
    int count = 0;
    bool audible = false;  // some run is below SilentAttenuation
    std::uint16_t end[Ym3812::BlockSize];
    std::uint16_t att[Ym3812::BlockSize];
    // The level table entered at each run's attenuation: row[r][w] is the level of waveform
    // entry w in run r.
    const std::int16_t* row[Ym3812::BlockSize];

    void Clear() {
        count = 0;
        audible = false;
    }
    void Add(std::size_t to, std::uint32_t a, const std::int16_t* level) {
        const std::size_t from = count ? end[count - 1] : 0;
        if (to == from) return;
        if (count && att[count - 1] == a) {
            end[count - 1] = static_cast<std::uint16_t>(to);
        } else {
            end[count] = static_cast<std::uint16_t>(to);
            att[count] = static_cast<std::uint16_t>(a);
            row[count] = level + a;
            ++count;
            audible = audible || a < SilentAttenuation;
        }
    }
    // Whether every sample of the block is at or past SilentAttenuation, where any waveform entry
    // gives level 0.
    bool Silent() const { return !audible; }
    // The attenuation of every sample, for the drums.
    void Expand(std::uint32_t* out) const {
        std::size_t i = 0;
        for (int r = 0; r < count; ++r)
            for (; i < end[r]; ++i) out[i] = att[r];
    }
};

// The tremolo over a block: its value changes only where the LFO position crosses a multiple of
// 64, so it is kept per stretch between those points. Sample i of the block lies in stretch
// (offset + i) / 64.
struct TremoloBlock {
    std::uint32_t offset;
    std::uint32_t value[Ym3812::BlockSize / 64 + 1];
};

// Envelope over the block: steps where the global counter says so (`counter0` is the counter
// before the block's first sample), and the attenuation runs between the steps (and, with
// tremolo, between the tremolo's changes). `level` is ChipTables::SignedLevel.
void EnvelopeBlock(Operator& op, std::uint32_t counter0, const TremoloBlock& am, std::size_t n,
                   const std::int16_t* level, AttenuationRuns& runs);

}  // namespace synth

#endif
