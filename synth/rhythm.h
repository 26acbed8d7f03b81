// Rhythm mode: the noise generator, and the five drums that channels 6-8 become (bass drum;
// hi-hat and snare drum; tom-tom and top cymbal).
#ifndef KOV_SYNTH_RHYTHM_H
#define KOV_SYNTH_RHYTHM_H

#include <cstddef>
#include <cstdint>

#include "synth/channel.h"
#include "synth/ym3812.h"

namespace synth {

// The rhythm section's noise: a 23-bit linear-feedback shift register clocked every sample. It
// shifts left; the new bit is the XOR of bits 23, 9, 8 and 1 of the shifted value, and the drums
// read bit 23 (the bit that just left the 23-bit register). Open question: the register's value
// at reset; this core starts it at 1.
inline std::uint32_t NoiseStep(std::uint32_t r) {
    r <<= 1;
    r |= ((r >> 23) ^ (r >> 9) ^ (r >> 8) ^ (r >> 1)) & 1;
    return r & 0xFFFFFF;
}

// The register after `steps` steps, in at most 32 jumps: while nothing listens the steps are owed
// and taken at once.
std::uint32_t NoiseJump(std::uint32_t r, std::uint32_t steps);

// A drum operator's waveform positions and attenuation, sample by sample.
struct DrumTrack {
    std::uint32_t pos[Ym3812::BlockSize];
    std::uint32_t att[Ym3812::BlockSize];
};

// The drums' share of a block: the noise bit of each sample, and the four drums of channels 7 and
// 8, each played by one operator.
struct DrumBlock {
    std::uint8_t noise[Ym3812::BlockSize];
    DrumTrack hi_hat;      // channel 7 modulator
    DrumTrack snare_drum;  // channel 7 carrier
    DrumTrack tom_tom;     // channel 8 modulator
    DrumTrack top_cymbal;  // channel 8 carrier
};

// The hi-hat, snare drum, tom-tom and top cymbal, channels 7 and 8, into the mix `sum`; the noise
// bits are in `drums`, which the drums' positions and attenuation go into.
void RenderDrums(Channel& ch7, Channel& ch8, const ChannelBlock& cb7, const ChannelBlock& cb8,
                 std::size_t n, DrumBlock& drums, std::int32_t* sum);

// The bass drum, channel 6's carrier in rhythm mode: like a melodic carrier, except that it takes
// the modulator's output of the same sample (no latch) and the additive connection drops the
// modulator instead of mixing it. Mixed at twice the level of a melodic channel; `out` receives
// its output.
void BassDrum(Channel& ch, const ChannelBlock& cb, const ModRow& mod, std::size_t n, PosRow& pos,
              std::int32_t* out, std::int32_t* sum);

}  // namespace synth

#endif
