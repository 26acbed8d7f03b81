#include "ym3812_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth_model {

namespace {

// ---------------------------------------------------------------------------------------------
// The chip's ROMs and small fixed tables

// Log-sin ROM: the first quarter of a sine, sampled at the middle of each of 256 steps, as an
// attenuation in 4.8 fixed point (256 = a factor of 2, 6.02 dB):
// LogSin[i] = round(-log2(sin((i + 0.5) / 256 * pi / 2)) * 256).
// Exponent ROM: the fraction of 2^(i / 256) in ten bits, Exp[i] = round((2^(i / 256) - 1) * 1024).
struct Roms {
    std::array<std::uint32_t, 256> log_sin;
    std::array<std::uint32_t, 256> exp;
    Roms() {
        for (int i = 0; i < 256; ++i) {
            const double angle = (i + 0.5) / 256.0 * std::numbers::pi / 2.0;
            log_sin[i] = static_cast<std::uint32_t>(std::lround(-std::log2(std::sin(angle)) * 256));
            exp[i] = static_cast<std::uint32_t>(std::lround((std::exp2(i / 256.0) - 1) * 1024));
        }
    }
};

const Roms& Rom() {
    static const Roms roms;
    return roms;
}

// The frequency multiplier register gives these multiples, doubled so that 1/2 is whole. The
// chip has no 11, 13 or 14: they play 10, 12 and 15.
constexpr std::uint32_t MultipleX2[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                          16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level ROM, indexed by the top four F-number bits, in 0.75 dB steps (close to
// 64 + 8 * log2(i / 16), but listed as the chip has it); see ClockEnvelope for the block.
constexpr int KeyScaleLevelRom[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                      56, 58, 59, 60, 61, 62, 63, 64};

// How far the envelope moves on each of the eight steps of its cycle (see ClockEnvelope), by the
// low two bits of the rate. Rates below 48 move by 0 or 1 on 4, 5, 6 or 7 of the eight steps;
// from 48 on, by 1 or 2 on every step, doubled for every 4 the rate rises past 51.
constexpr int SlowSteps[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                 {0, 1, 0, 1, 1, 1, 0, 1},
                                 {0, 1, 1, 1, 0, 1, 1, 1},
                                 {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr int FastSteps[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                                 {1, 1, 1, 2, 1, 1, 1, 2},
                                 {1, 2, 1, 2, 1, 2, 1, 2},
                                 {1, 2, 2, 2, 1, 2, 2, 2}};

std::uint32_t EnvelopeIncrement(std::uint32_t rate, std::uint32_t step) {
    if (rate < 4) return 0;
    // Quirk: rates 4-7 (rate 1 with key scaling) move as often as the even rate at or below.
    if (rate < 8) return SlowSteps[rate & 2][step];
    if (rate < 48) return SlowSteps[rate & 3][step];
    if (rate < 60) return FastSteps[rate & 3][step] << (rate / 4 - 12);
    return 8;
}

// The register offset of channel `ch`'s modulator (k = 0) or carrier (k = 1).
int OperatorOffset(int ch, int k) {
    return 8 * (ch / 3) + ch % 3 + 3 * k;
}

// The YM3014 DAC takes the sum as a floating-point number with a 10-bit mantissa and a 3-bit
// exponent. The sum is first clipped to 16 bits; each doubling of the range past -512..511 then
// costs the mantissa its lowest bit, which is dropped (the value shifted right and back, so
// negative values move towards minus infinity).
std::int16_t Dac(std::int32_t sum) {
    const std::int32_t value = std::clamp(sum, -32768, 32767);
    int exponent = 0;
    while (exponent < 7 && (value >= (512 << exponent) || value < -(512 << exponent))) ++exponent;
    return static_cast<std::int16_t>((value >> exponent) << exponent);
}

constexpr std::uint32_t MaxAttenuation = 0x3FF;

}  // namespace

Ym3812Model::Ym3812Model() {
    Reset();
}

void Ym3812Model::Reset() {
    regs_.fill(0);
    for (auto& channel : ops_) channel.fill(OperatorState{});
    for (auto& history : modulator_history_) history.fill(0);
    envelope_counter_ = 0;
    tremolo_position_ = 0;
    vibrato_position_ = 0;
    noise_ = 1;
}

// ---------------------------------------------------------------------------------------------
// The global clocks

// The rhythm section's noise: a 23-bit linear-feedback shift register shifted left once a
// sample. The bit shifted out of the top (bit 22) is the noise bit; the bit shifted in is bits 22,
// 8, 7 and 0 of the register, XORed. The register's value at power-on is an open question; the
// model, like the block renderer, takes 1.
bool Ym3812Model::ClockNoise() {
    const std::uint32_t out = (noise_ >> 22) & 1;
    const std::uint32_t in = ((noise_ >> 22) ^ (noise_ >> 8) ^ (noise_ >> 7) ^ noise_) & 1;
    noise_ = ((noise_ << 1) | in) & 0x7FFFFF;
    return out != 0;
}

// Tremolo: a triangle of 210 steps of 64 samples (3.7 Hz), rising from 0 to 105 and back. Its
// value is added to the attenuation of operators with op_tremolo: the triangle / 2 (0-52 units,
// 4.9 dB) at tremolo depth 1, the triangle / 8 (0-13 units, 1.2 dB) at depth 0. Read before it
// advances: the first sample after power-on sees step 0.
std::uint32_t Ym3812Model::ClockTremolo() {
    const std::uint32_t step = tremolo_position_ / 64;
    const std::uint32_t triangle = step < 105 ? step : 210 - step;
    tremolo_position_ = (tremolo_position_ + 1) % (210 * 64);
    return triangle >> (tremolo_depth() ? 1 : 3);
}

// Vibrato: eight steps of 1024 samples (6.1 Hz) starting at the positive peak, in eighths of the
// F-number's top three bits; halved at vibrato depth 0. Read before it advances.
std::int32_t Ym3812Model::ClockVibrato() {
    static constexpr std::int32_t Steps[8] = {8, 4, 0, -4, -8, -4, 0, 4};
    const std::int32_t value = Steps[vibrato_position_ / 1024];
    vibrato_position_ = (vibrato_position_ + 1) % (8 * 1024);
    return vibrato_depth() ? value : value / 2;
}

// ---------------------------------------------------------------------------------------------
// Envelope generator

// An operator's key: its channel's key-on bit, or in rhythm mode its drum's key bit. Channel 6's
// two operators are the bass drum; channel 7's the hi-hat and the snare drum; channel 8's the
// tom-tom and the top cymbal.
bool Ym3812Model::KeyInput(int ch, int k) const {
    if (ch_key_on(ch)) return true;
    if (!rhythm_mode()) return false;
    switch (ch) {
        case 6:
            return bass_drum_key();
        case 7:
            return k == 0 ? hi_hat_key() : snare_drum_key();
        case 8:
            return k == 0 ? tom_tom_key() : top_cymbal_key();
        default:
            return false;
    }
}

// A 4-bit rate register as the 6-bit rate the generator runs at: 4 x the register plus the key
// code (block and one F-number bit: bits 3-1 the block, bit 0 F-number bit 9, or bit 8 with note
// select), all of it with key-scale rate, its top two bits without. Register 0 stays rate 0, which
// never moves.
std::uint32_t Ym3812Model::EffectiveRate(int ch, int op, int rate) const {
    if (rate == 0) return 0;
    const int fnum_bit = (ch_fnum(ch) >> (note_select() ? 8 : 9)) & 1;
    const int key_code = (ch_block(ch) << 1) | fnum_bit;
    const int scaling = op_key_scale_rate(op) ? key_code : key_code >> 2;
    return static_cast<std::uint32_t>(std::min(4 * rate + scaling, 63));
}

// One sample of an operator's envelope; returns the operator's attenuation for the sample, in
// 10 bits of 0.094 dB: envelope + total level + key-scale level + tremolo, saturated.
std::uint32_t Ym3812Model::ClockEnvelope(int ch, int k, std::uint32_t tremolo) {
    const int op = OperatorOffset(ch, k);
    OperatorState& s = ops_[ch][k];
    const std::uint32_t attack = EffectiveRate(ch, op, op_attack_rate(op));
    const std::uint32_t decay = EffectiveRate(ch, op, op_decay_rate(op));
    const std::uint32_t release = EffectiveRate(ch, op, op_release_rate(op));
    // Sustain level in 3 dB steps (32 units); 15 means 93 dB, not 45.
    const int sustain_steps = op_sustain_level(op) == 15 ? 31 : op_sustain_level(op);
    const std::uint32_t sustain = static_cast<std::uint32_t>(sustain_steps) * 32;

    // Key on starts the attack and restarts the waveform; an attack rate of 62 or 63 reaches full
    // level at once. Key off starts the release from wherever the envelope is.
    const bool key = KeyInput(ch, k);
    if (key != s.key) {
        s.key = key;
        if (key) {
            s.state = Envelope::Attack;
            s.phase = 0;
            if (attack >= 62) s.attenuation = 0;
        } else {
            s.state = Envelope::Release;
        }
    }
    // The attack ends at full level, the decay at the sustain level (checked in that order, so
    // sustain level 0 ends the decay as it starts).
    auto transitions = [&s, sustain] {
        if (s.state == Envelope::Attack && s.attenuation == 0) s.state = Envelope::Decay;
        if (s.state == Envelope::Decay && s.attenuation >= sustain) s.state = Envelope::Sustain;
    };
    transitions();

    // A sustaining envelope holds in the sustain state; the other kind goes on at the release
    // rate. Quirk: in the attack, rates 62 and 63 do nothing (they acted at key on).
    std::uint32_t rate = 0;
    switch (s.state) {
        case Envelope::Attack:
            rate = attack < 62 ? attack : 0;
            break;
        case Envelope::Decay:
            rate = decay;
            break;
        case Envelope::Sustain:
            rate = op_sustaining(op) ? 0 : release;
            break;
        case Envelope::Release:
            rate = release;
            break;
    }
    // The generator acts on the samples where the global counter's low 11 - rate / 4 bits are
    // zero (every sample from rate 44 on); the counter's next three bits choose the step of the
    // eight-step cycle.
    const std::uint32_t period_bits = rate / 4 < 11 ? 11 - rate / 4 : 0;
    if (rate != 0 && (envelope_counter_ & ((1u << period_bits) - 1)) == 0) {
        const std::uint32_t inc = EnvelopeIncrement(rate, (envelope_counter_ >> period_bits) & 7);
        if (s.state == Envelope::Attack) {
            // The attack is exponential: the chip adds the attenuation's complement times the
            // increment / 16, which takes inc/16 of what is left, rounded up.
            const std::int32_t e = static_cast<std::int32_t>(s.attenuation);
            s.attenuation =
                static_cast<std::uint32_t>(e + ((~e * static_cast<std::int32_t>(inc)) >> 4));
        } else {
            s.attenuation = std::min(s.attenuation + inc, MaxAttenuation);
        }
        transitions();
    }

    // Total level in 0.75 dB steps (8 units). Key-scale level: the ROM's value less 8 steps
    // (6 dB) for every block below 8, never below 0, at 6 dB per octave (register 3, 8 units a
    // step), 3 dB (register 1, 4 units) or 1.5 dB (register 2, 2 units).
    std::uint32_t total = s.attenuation + 8 * static_cast<std::uint32_t>(op_total_level(op));
    if (op_key_scale_level(op) != 0) {
        static constexpr std::uint32_t UnitsPerStep[4] = {0, 4, 2, 8};
        const int steps = std::max(KeyScaleLevelRom[ch_fnum(ch) >> 6] - 8 * (8 - ch_block(ch)), 0);
        total += static_cast<std::uint32_t>(steps) * UnitsPerStep[op_key_scale_level(op)];
    }
    if (op_tremolo(op)) total += tremolo;
    return std::min(total, MaxAttenuation);
}

// ---------------------------------------------------------------------------------------------
// Phase generator

// One sample of an operator's phase; returns its position in the waveform (10 bits). The phase is
// 10.10 fixed point, a full cycle 2^20; per sample it moves by F-number << block, times the
// multiple, shifted down by one (F-number 0x244 at block 4 is 440 Hz). With op_vibrato the
// F-number is first moved by the vibrato's value times its top three bits, in quarter steps:
// the F-number is carried with two fraction bits, 12 bits in all, so that near 0x3FF it wraps
// around, and a low block shifts the fraction back out.
std::uint32_t Ym3812Model::ClockPhase(int ch, int k, std::int32_t vibrato) {
    const int op = OperatorOffset(ch, k);
    const std::int32_t fnum = ch_fnum(ch);
    std::int32_t fnum_x4 = fnum * 4;
    if (op_vibrato(op)) fnum_x4 += (vibrato * (fnum >> 7)) / 2;
    const std::uint32_t fnum12 = static_cast<std::uint32_t>(fnum_x4) & 0xFFF;
    const std::uint32_t step = (((fnum12 << ch_block(ch)) >> 2) * MultipleX2[op_multiple(op)]) >> 1;
    OperatorState& s = ops_[ch][k];
    s.phase += step;
    return (s.phase >> 10) & 0x3FF;
}

// ---------------------------------------------------------------------------------------------
// Operator output

// The operator's output at a waveform position, with its attenuation (10 bits). The chip works in
// the log domain: the waveform gives an attenuation from the log-sin ROM (4.8 fixed point) and a
// sign, the operator's attenuation is added (x 4: its unit, 0.094 dB, is 4/256 of 6.02 dB), and
// the exponent ROM turns the sum back into a linear level: (1024 + Exp[255 - fraction]) x 2,
// shifted right by the whole part. Full level is 4084; level 0 from a whole part of 13 on (about
// 78 dB). The result keeps one bit below that 13-bit level (x 2 here): the mix and the carrier's
// modulation shift it right by one, so that a negative output loses its half bit downwards
// (-4083.5 becomes -4084), while the feedback takes it whole.
std::int32_t Ym3812Model::OperatorOutput(int ch, int k, std::uint32_t position,
                                         std::uint32_t attenuation) const {
    const Roms& rom = Rom();
    position &= 0x3FF;
    // The four waveforms. The sine's quarter is read forwards in its first and third quarters and
    // backwards in the second and fourth; the second half is negative. The silent parts of the
    // half sine and the quarter sine take the sine's smallest step (its first log-sin entry,
    // positive), not a true zero: a level of 12 at full volume. Open question: the chip may give a
    // true zero there; the difference is below -50 dB. With waveform select disabled every
    // operator plays the sine, whatever its waveform bits say.
    const std::uint32_t index = (position & 0x100) ? 255 - (position & 0xFF) : position & 0xFF;
    const std::uint32_t quietest = rom.log_sin[0];
    std::uint32_t log = rom.log_sin[index];
    bool negative = false;
    switch (wave_select_enable() ? op_waveform(OperatorOffset(ch, k)) : 0) {
        case 0:  // sine
            negative = position & 0x200;
            break;
        case 1:  // half sine: the positive half, then silence
            if (position & 0x200) log = quietest;
            break;
        case 2:  // absolute sine: the positive half twice
            break;
        case 3:  // quarter sine: the rising quarter twice, each followed by silence
            if (position & 0x100) log = quietest;
            break;
    }
    const std::uint32_t total = log + (attenuation << 2);
    const std::uint32_t whole = total >> 8;
    const std::uint32_t fraction = total & 0xFF;
    const std::uint32_t level = ((1024 + rom.exp[255 - fraction]) << 2) >> whole;
    return negative ? -static_cast<std::int32_t>(level) : static_cast<std::int32_t>(level);
}

// ---------------------------------------------------------------------------------------------
// One sample

std::int16_t Ym3812Model::Sample() {
    // The global clocks.
    ++envelope_counter_;
    const bool noise = ClockNoise();
    const std::uint32_t tremolo = ClockTremolo();
    const std::int32_t vibrato = ClockVibrato();

    // Every operator's envelope and phase, whether it is heard or not.
    std::uint32_t attenuation[9][2];
    std::uint32_t position[9][2];
    for (int ch = 0; ch < 9; ++ch) {
        for (int k = 0; k < 2; ++k) {
            attenuation[ch][k] = ClockEnvelope(ch, k, tremolo);
            position[ch][k] = ClockPhase(ch, k, vibrato);
        }
    }

    // The channels. Outputs are added at half their level (the 13-bit level: an arithmetic shift,
    // so the half bit of a negative level rounds it down). The drums are added at twice the level
    // of a melodic channel.
    const bool rhythm = rhythm_mode();
    std::int32_t sum = 0;
    for (int ch = 0; ch < (rhythm ? 7 : 9); ++ch) {
        auto& history = modulator_history_[ch];
        // The modulator, with its feedback: the sum of its outputs of the last two samples,
        // shifted right by 10 - feedback, moves its position (at feedback 7 two full-level outputs
        // move it by two cycles). Feedback 0 is none.
        std::int32_t feedback = 0;
        if (ch_feedback(ch) != 0) feedback = (history[0] + history[1]) >> (10 - ch_feedback(ch));
        const std::int32_t modulator = OperatorOutput(
            ch, 0, position[ch][0] + static_cast<std::uint32_t>(feedback), attenuation[ch][0]);
        // The modulator latch: the carrier is computed a slot after its modulator and takes the
        // modulator's output through a latch that holds it for a sample, so it hears the
        // modulator's output of the sample before. In the additive connection it is this latched
        // output that is heard beside the carrier.
        const std::int32_t latched = history[1];
        history = {history[1], modulator};

        if (rhythm && ch == 6) {
            // The bass drum: channel 6's carrier takes its modulator's output of this very sample
            // (no latch), and in the additive connection the modulator is not heard at all.
            std::uint32_t carrier_position = position[ch][1];
            if (!ch_additive(ch)) carrier_position += static_cast<std::uint32_t>(modulator >> 1);
            sum += 2 * (OperatorOutput(ch, 1, carrier_position, attenuation[ch][1]) >> 1);
        } else if (ch_additive(ch)) {
            sum += latched >> 1;
            sum += OperatorOutput(ch, 1, position[ch][1], attenuation[ch][1]) >> 1;
        } else {
            // FM: the modulator's output, halved to 13 bits, moves the carrier's position: at full
            // level by 4084 of the 1024 positions of a cycle, about four cycles.
            const std::uint32_t carrier_position =
                position[ch][1] + static_cast<std::uint32_t>(latched >> 1);
            sum += OperatorOutput(ch, 1, carrier_position, attenuation[ch][1]) >> 1;
        }
    }

    if (rhythm) {
        // The other four drums, one operator each, at positions built from the noise and from bits
        // of the hi-hat's (channel 7 modulator) and the top cymbal's (channel 8 carrier) phases.
        const std::uint32_t hi_hat = position[7][0];
        const std::uint32_t cymbal = position[8][1];
        const std::uint32_t bit =
            (((hi_hat >> 2) ^ (hi_hat >> 7)) | (hi_hat >> 3) | ((cymbal >> 5) ^ (cymbal >> 3))) & 1;
        const std::uint32_t n = noise ? 1 : 0;
        // Hi-hat: the bit picks the half; the bit and the noise together one of two points in it.
        const std::uint32_t hi_hat_position = (bit << 9) | ((bit ^ n) ? 0x34 : 0xD0);
        // Snare drum: bit 8 of the hi-hat's position picks the second or third quarter; the noise
        // moves it by a quarter.
        const std::uint32_t snare_position = (((hi_hat >> 8) & 1) ? 0x200 : 0x100) ^ (n << 8);
        // Top cymbal: the bit picks the second or fourth quarter.
        const std::uint32_t cymbal_position = 0x100 | (bit << 9);
        sum += 2 * (OperatorOutput(7, 0, hi_hat_position, attenuation[7][0]) >> 1);
        sum += 2 * (OperatorOutput(7, 1, snare_position, attenuation[7][1]) >> 1);
        // Tom-tom: channel 8's modulator as a plain operator, no feedback.
        sum += 2 * (OperatorOutput(8, 0, position[8][0], attenuation[8][0]) >> 1);
        sum += 2 * (OperatorOutput(8, 1, cymbal_position, attenuation[8][1]) >> 1);
        // Channels 7 and 8 compute no modulator output while they play drums; their history keeps
        // shifting, and fills with the last output they computed.
        for (int ch = 7; ch < 9; ++ch) modulator_history_[ch][0] = modulator_history_[ch][1];
    }
    return Dac(sum);
}

}  // namespace synth_model
