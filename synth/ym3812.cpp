// The chip: its registers, and the block renderer that runs the stages over a block of samples
// in the order the chip runs them over each sample.
#include "synth/ym3812.h"

#include <algorithm>

#include "synth/channel.h"
#include "synth/envelope.h"
#include "synth/phase.h"
#include "synth/rhythm.h"

namespace synth {

namespace {

// ---------------------------------------------------------------------------------------------
// Operator addressing: register offsets 0x00-0x15 in three groups of eight, six used per group;
// within a group, slots 0-2 are the modulators of three channels and 3-5 their carriers.

bool DecodeOperator(std::uint8_t offset, int& channel, int& index) {
    if (offset >= 0x16 || (offset & 7) >= 6) return false;
    const int slot = offset & 7;
    channel = (offset >> 3) * 3 + slot % 3;
    index = slot / 3;
    return true;
}

}  // namespace

struct Ym3812::BlockScratch {
    // LFOs and noise.
    TremoloBlock tremolo;
    std::int32_t vibrato;                 // in eighths of the F-number's top three bits
    std::array<ChannelBlock, 9> channel;  // envelope runs and phase steps, as channels_
    ModulatorRows modulators;             // feedback voices first (see RenderModulators)
    // Carriers: positions of the queued melodic carriers, the bass drum's positions and output.
    PosRow carrier_pos[9];
    PosRow bass_drum_pos;
    std::int32_t bass_drum[BlockSize];
    DrumBlock drums;              // the noise bits, while the drums listen, and the drums' tracks
    std::int32_t sum[BlockSize];  // the mix, before the DAC
};

Ym3812::Scratch::Scratch() : block_(std::make_unique<BlockScratch>()) {}
Ym3812::Scratch::Scratch(const Scratch&) : Scratch() {}
Ym3812::Scratch::~Scratch() = default;

// ---------------------------------------------------------------------------------------------
// The chip

Ym3812::Ym3812() {
    Reset();
}

void Ym3812::Reset() {
    regs_.fill(0);
    for (Channel& ch : channels_) {
        ch = Channel{};
        for (Operator& op : ch.op) op.wave = Tables().Waveform[0].data();
    }
    env_counter_ = 0;
    am_counter_ = 0;
    pm_counter_ = 0;
    noise_ = 1;
    noise_owed_ = 0;
    rhythm_ = 0;
    wave_select_ = false;
    note_select_ = false;
    dirty_ = true;
}

void Ym3812::WriteOperator(std::uint8_t reg, std::uint8_t value) {
    int c, i;
    if (!DecodeOperator(reg & 0x1F, c, i)) return;
    Operator& op = channels_[c].op[i];
    switch (reg & 0xE0) {
        case 0x20:
            op.tremolo = (value >> 7) & 1;
            op.vibrato = (value >> 6) & 1;
            op.sustaining = (value >> 5) & 1;
            op.key_scale_rate = (value >> 4) & 1;
            op.multiple = value & 0x0F;
            break;
        case 0x40:
            op.key_scale_level = value >> 6;
            op.total_level = value & 0x3F;
            break;
        case 0x60:
            op.attack = value >> 4;
            op.decay = value & 0x0F;
            break;
        case 0x80:
            op.sustain_level = value >> 4;
            op.release = value & 0x0F;
            break;
        case 0xE0:
            op.waveform = value & 3;
            break;
    }
}

void Ym3812::Write(std::uint8_t reg, std::uint8_t value) {
    regs_[reg] = value;
    dirty_ = true;
    if (reg == 0x01) {
        wave_select_ = (value & 0x20) != 0;
    } else if (reg == 0x08) {
        note_select_ = (value & 0x40) != 0;
    } else if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
        WriteOperator(reg, value);
    } else if (reg >= 0xA0 && reg <= 0xA8) {
        Channel& ch = channels_[reg - 0xA0];
        ch.fnum = static_cast<std::uint16_t>((ch.fnum & 0x300) | value);
    } else if (reg >= 0xB0 && reg <= 0xB8) {
        Channel& ch = channels_[reg - 0xB0];
        ch.fnum = static_cast<std::uint16_t>((ch.fnum & 0xFF) | ((value & 3) << 8));
        ch.block = (value >> 2) & 7;
        const std::uint8_t on = (value >> 5) & 1;
        for (Operator& op : ch.op)
            op.key_inputs = static_cast<std::uint8_t>((op.key_inputs & ~1) | on);
    } else if (reg == 0xBD) {
        rhythm_ = value;
        // Drum key-ons act only while rhythm mode is on; they are ORed with the channel key-ons.
        const std::uint8_t keys = (value & 0x20) ? (value & 0x1F) : 0;
        auto set = [](Operator& op, int on) {
            op.key_inputs = static_cast<std::uint8_t>((op.key_inputs & ~2) | (on ? 2 : 0));
        };
        set(channels_[6].op[0], keys & 0x10);  // bass drum: both operators
        set(channels_[6].op[1], keys & 0x10);
        set(channels_[7].op[0], keys & 0x01);  // hi-hat
        set(channels_[7].op[1], keys & 0x08);  // snare drum
        set(channels_[8].op[0], keys & 0x04);  // tom-tom
        set(channels_[8].op[1], keys & 0x02);  // top cymbal
    } else if (reg >= 0xC0 && reg <= 0xC8) {
        Channel& ch = channels_[reg - 0xC0];
        ch.feedback = (value >> 1) & 7;
        ch.additive = value & 1;
    }
}

// Brings every operator's derived values up to date with the registers and lets the envelope
// see the current key state. Runs before the first step after any write, which is what makes a
// write visible in the very next sample.
void Ym3812::Prepare() {
    const ChipTables& t = Tables();
    for (Channel& ch : channels_) {
        PrepareEnvelopes(ch, note_select_);
        for (Operator& op : ch.op) {
            op.phase_step = PhaseStep(ch.fnum, ch.block, t.MultipleX2[op.multiple], 0);
            // With waveform select disabled the waveform bits are kept but have no effect.
            op.wave = t.Waveform[wave_select_ ? op.waveform : 0].data();
        }
    }
}

// One block of samples. Per sample the chip clocks the global envelope counter, the noise
// generator and the LFOs, then every operator's envelope and phase, then mixes the channels from
// the new state; here each of those is done for the whole block before the mix. Blocks follow
// the vibrato's grid (see Generate), so the vibrato holds over a block.
void Ym3812::RenderBlock(std::int16_t* out, std::size_t n) {
    BlockScratch& b = *scratch_;
    const bool rhythm = (rhythm_ & 0x20) != 0;
    StepLfos(n, b);
    StepNoise(n, rhythm, b);
    StepEnvelopes(n, b);
    // In rhythm mode channels 7 and 8 have no modulator (their operators are drums), while
    // channel 6's, the bass drum's, is computed as a melodic one; channel 6's carrier is the bass
    // drum.
    RenderModulators(channels_, b.channel, rhythm ? 7 : 9, n, b.modulators);
    std::fill(b.sum, b.sum + n, 0);
    RenderCarriers(channels_, b.channel, rhythm ? 6 : 9, b.modulators, n, b.carrier_pos, b.sum);
    if (rhythm) {
        BassDrum(channels_[6], b.channel[6], b.modulators.of(6), n, b.bass_drum_pos, b.bass_drum,
                 b.sum);
        RenderDrums(channels_[7], channels_[8], b.channel[7], b.channel[8], n, b.drums, b.sum);
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = DacRoundTrip(b.sum[i]);
}

// The LFOs' values over the block, read at its first sample, and every operator's phase step
// with the vibrato applied; the LFO counters then move on by the block.
void Ym3812::StepLfos(std::size_t n, BlockScratch& b) {
    // Tremolo: a triangle over 210 x 64 samples (3.7 Hz), 0..52 units (4.8 dB) at depth 1 (BD
    // bit 7), a quarter of that (1 dB) at depth 0. The position is read before it advances; the
    // value only changes where the position crosses a multiple of 64.
    TremoloBlock& am = b.tremolo;
    am.offset = am_counter_ % 64;
    const int am_shift = (rhythm_ & 0x80) ? 7 : 9;
    for (std::uint32_t s = 0; s * 64 < am.offset + n; ++s) {
        const std::uint32_t am_pos = (am_counter_ - am.offset + s * 64) % (210 * 64);
        const std::uint32_t tri = am_pos < 105 * 64 ? am_pos : 210 * 64 + 63 - am_pos;
        am.value[s] = tri >> am_shift;
    }
    am_counter_ = (am_counter_ + static_cast<std::uint32_t>(n)) % (210 * 64);

    // Vibrato: eight steps of 1024 samples (6.1 Hz), starting at the positive peak. Values in
    // eighths of the F-number's top three bits, halved at depth 0 (BD bit 6).
    static constexpr std::int32_t VibratoSteps[8] = {8, 4, 0, -4, -8, -4, 0, 4};
    b.vibrato = VibratoSteps[(pm_counter_ >> 10) & 7] >> ((rhythm_ & 0x40) ? 0 : 1);
    pm_counter_ += static_cast<std::uint32_t>(n);

    const ChipTables& t = Tables();
    for (int c = 0; c < 9; ++c) {
        const Channel& ch = channels_[c];
        for (int k = 0; k < 2; ++k) {
            const Operator& op = ch.op[k];
            b.channel[c].op[k].step =
                op.vibrato ? PhaseStep(ch.fnum, ch.block, t.MultipleX2[op.multiple], b.vibrato)
                           : op.phase_step;
        }
    }
}

// The noise runs all the time; only the drums read it.
void Ym3812::StepNoise(std::size_t n, bool rhythm, BlockScratch& b) {
    if (rhythm) {
        // The register is stepped in a local: the byte stores may alias any member, which would
        // otherwise make the compiler store noise_ back every sample.
        std::uint32_t r = NoiseJump(noise_, noise_owed_);
        noise_owed_ = 0;
        for (std::size_t i = 0; i < n; ++i) {
            r = NoiseStep(r);
            b.drums.noise[i] = static_cast<std::uint8_t>(r >> 23);
        }
        noise_ = r;
    } else {
        // Nobody listens: the steps are owed, and taken in one jump when the drums next listen
        // (or before the count could overflow).
        noise_owed_ += static_cast<std::uint32_t>(n);
        if (noise_owed_ >= 0x80000000u) {
            noise_ = NoiseJump(noise_, noise_owed_);
            noise_owed_ = 0;
        }
    }
}

// Every operator's envelope over the block, as runs of equal attenuation; the global envelope
// counter moves on by the block.
void Ym3812::StepEnvelopes(std::size_t n, BlockScratch& b) {
    const std::int16_t* level = Tables().SignedLevel.data();
    const std::uint32_t counter0 = env_counter_;
    env_counter_ += static_cast<std::uint32_t>(n);
    for (int c = 0; c < 9; ++c)
        for (int k = 0; k < 2; ++k)
            EnvelopeBlock(channels_[c].op[k], counter0, b.tremolo, n, level,
                          b.channel[c].op[k].runs);
}

void Ym3812::Generate(std::int16_t* out, std::size_t count) {
    while (count > 0) {
        if (dirty_) {
            Prepare();
            dirty_ = false;
        }
        // Blocks end on a grid of the LFO counters, so that the vibrato (which steps every 1024
        // samples) holds over a block.
        static_assert(1024 % BlockSize == 0 && BlockSize % 64 == 0);
        const std::size_t to_grid = BlockSize - (pm_counter_ % BlockSize);
        const std::size_t n = std::min(count, to_grid);
        RenderBlock(out, n);
        out += n;
        count -= n;
    }
}

}  // namespace synth
