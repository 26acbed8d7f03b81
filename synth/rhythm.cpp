#include "synth/rhythm.h"

#include <array>

#include "synth/operator.h"
#include "synth/phase.h"

namespace synth {

namespace {

// The register is linear over GF(2), so 2^k steps are a fixed 24x24 bit matrix; while nothing
// listens the register is advanced by these instead of bit by bit. Column j is what bit j
// becomes.
struct NoiseJumps {
    std::array<std::array<std::uint32_t, 24>, 32> column{};  // 2^0 .. 2^31 steps
    NoiseJumps() {
        for (int j = 0; j < 24; ++j) column[0][j] = NoiseStep(1u << j);
        for (int k = 1; k < 32; ++k)
            for (int j = 0; j < 24; ++j) column[k][j] = Apply(k - 1, Apply(k - 1, 1u << j));
    }
    std::uint32_t Apply(int k, std::uint32_t r) const {
        std::uint32_t out = 0;
        for (int j = 0; j < 24; ++j) out ^= column[k][j] & (0u - ((r >> j) & 1));
        return out;
    }
};

// The hi-hat and cymbal phase: a square-ish signal built from bits of the channel 7 modulator's
// and channel 8 carrier's phase generators.
inline std::uint32_t RhythmPhaseBit(std::uint32_t p7, std::uint32_t p8) {
    return (((p7 >> 2) ^ (p7 >> 7)) | (p7 >> 3) | ((p8 >> 5) ^ (p8 >> 3))) & 1;
}

// A drum operator's positions and its attenuation sample by sample.
void DrumOperator(Operator& op, const SlotBlock& s, std::size_t n, DrumTrack& track) {
    PhaseBlock(op, s.step, n, track.pos);
    s.runs.Expand(track.att);
}

// The hi-hat picks one of four fixed phases by the phase bit and the noise; the snare one of four
// by bit 8 of the hi-hat operator's phase and the noise; the cymbal one of two by the phase bit.
// The tom-tom is a plain operator without feedback. Drums are mixed at twice the level of a
// melodic channel.
void MixDrums(const Channel& ch7, const Channel& ch8, const DrumBlock& t, std::size_t n,
              const std::int16_t* level, std::int32_t* sum) {
    const DrumTrack& hh = t.hi_hat;
    const DrumTrack& sd = t.snare_drum;
    const DrumTrack& tom = t.tom_tom;
    const DrumTrack& tc = t.top_cymbal;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t bit = RhythmPhaseBit(hh.pos[i], tc.pos[i]);
        const std::uint32_t nz = t.noise[i];
        const std::uint32_t hh_phase = (bit << 9) | (0xD0u >> (2 * (nz ^ bit)));
        const std::uint32_t sd_phase = (0x100u + (hh.pos[i] & 0x100)) ^ (nz << 8);
        std::int32_t out7 = OperatorOutput(level, ch7.modulator().wave, hh_phase, hh.att[i]) >> 1;
        out7 += OperatorOutput(level, ch7.carrier().wave, sd_phase, sd.att[i]) >> 1;
        std::int32_t out8 =
            OperatorOutput(level, ch8.modulator().wave, tom.pos[i], tom.att[i]) >> 1;
        out8 += OperatorOutput(level, ch8.carrier().wave, 0x100u | (bit << 9), tc.att[i]) >> 1;
        sum[i] += out7 * 2 + out8 * 2;
    }
}

}  // namespace

std::uint32_t NoiseJump(std::uint32_t r, std::uint32_t steps) {
    static const NoiseJumps jumps;
    for (int k = 0; steps != 0; ++k, steps >>= 1)
        if (steps & 1) r = jumps.Apply(k, r);
    return r;
}

void BassDrum(Channel& ch, const ChannelBlock& cb, const ModRow& mod, std::size_t n, PosRow& pos,
              std::int32_t* out, std::int32_t* sum) {
    Operator& op = ch.carrier();
    const SlotBlock& s = cb.carrier();
    if (ch.additive)
        PhaseBlock(op, s.step, n, pos);
    else
        ModulatedPhaseBlock(op, s.step, ModulatorOutput(mod), n, pos);
    OperatorBlock(op.wave, pos, s.runs, out);
    for (std::size_t i = 0; i < n; ++i) sum[i] += (out[i] >> 1) * 2;
}

void RenderDrums(Channel& ch7, Channel& ch8, const ChannelBlock& cb7, const ChannelBlock& cb8,
                 std::size_t n, DrumBlock& drums, std::int32_t* sum) {
    DrumOperator(ch7.modulator(), cb7.modulator(), n, drums.hi_hat);
    DrumOperator(ch7.carrier(), cb7.carrier(), n, drums.snare_drum);
    DrumOperator(ch8.modulator(), cb8.modulator(), n, drums.tom_tom);
    DrumOperator(ch8.carrier(), cb8.carrier(), n, drums.top_cymbal);
    MixDrums(ch7, ch8, drums, n, Tables().SignedLevel.data(), sum);
    // Channels 7 and 8 compute no modulator output while they play drums; their history keeps
    // shifting, so it fills with the last value they computed.
    ch7.mod_before = ch7.mod_last;
    ch8.mod_before = ch8.mod_last;
}

}  // namespace synth
