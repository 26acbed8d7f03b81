// A channel's two operators over a block: the modulator with its feedback, the latch that hands its
// output to the carrier a sample late, the carrier, and the FM and additive connections into the
// mix.
#ifndef KOV_SYNTH_CHANNEL_H
#define KOV_SYNTH_CHANNEL_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/envelope.h"
#include "synth/ym3812.h"

namespace synth {

// Modulator outputs of a block live in rows with two samples of history in front: row[j + 2]
// is the output of sample j, row[0] and row[1] those of the two samples before the block (the
// channel's mod_before and mod_last).
inline constexpr std::size_t ModHistory = 2;
using ModRow = std::int32_t[Ym3812::BlockSize + ModHistory];
using PosRow = std::uint32_t[Ym3812::BlockSize];

// The modulator's output of each sample of the block, as the bass drum reads it.
inline const std::int32_t* ModulatorOutput(const ModRow& row) {
    return row + ModHistory;
}
inline std::int32_t* ModulatorOutput(ModRow& row) {
    return row + ModHistory;
}

// The modulator latch. A carrier never sees its modulator's output of the same sample: the chip
// computes the modulator's slot ahead of the carrier's and hands its output over through a
// latch that holds it for one sample period, so sample j of the carrier is modulated by the
// modulator's output of sample j - 1. In the additive connection it is this latched value, not
// the current one, that is heard beside the carrier.
inline constexpr std::size_t ModulatorLatchDelay = 1;  // samples
inline const std::int32_t* LatchedModulatorOutput(const ModRow& row) {
    return row + ModHistory - ModulatorLatchDelay;
}

// One operator's share of a block: its attenuation runs and its phase increment for the block
// (vibrato included).
struct SlotBlock {
    AttenuationRuns runs;
    std::uint32_t step;
};

// A channel's two operators over a block, in the order of Channel::op.
struct ChannelBlock {
    std::array<SlotBlock, 2> op;
    SlotBlock& modulator() { return op[0]; }
    const SlotBlock& modulator() const { return op[0]; }
    SlotBlock& carrier() { return op[1]; }
    const SlotBlock& carrier() const { return op[1]; }
};

// A block's modulator outputs and positions, a row for each channel that computes its modulator.
// The rows are not in channel order (see RenderModulators): row_of[c] is channel c's.
struct ModulatorRows {
    ModRow mod[9];
    PosRow pos[9];
    int row_of[9];
    const ModRow& of(int c) const { return mod[row_of[c]]; }
};

// The modulators of channels 0 to count - 1 over the block (their feedback included), into
// `rows`; each channel's history moves on by the block.
void RenderModulators(std::array<Channel, 9>& channels, const std::array<ChannelBlock, 9>& blocks,
                      int count, std::size_t n, ModulatorRows& rows);

// The carriers of channels 0 to count - 1 into the mix `sum`, each modulated by its modulator's
// latched output (FM) or heard beside it (additive). `pos` is room for nine rows of positions.
void RenderCarriers(std::array<Channel, 9>& channels, const std::array<ChannelBlock, 9>& blocks,
                    int count, const ModulatorRows& rows, std::size_t n, PosRow* pos,
                    std::int32_t* sum);

}  // namespace synth

#endif
