// A readable model of the YM3812 (OPL2): one operator, one sample at a time, written for clarity
// rather than speed. It is the reference the block renderer (synth::Ym3812) is held to sample for
// sample (ym3812_model_test.cpp), and the place to change first: settle a behaviour here, against
// the reference renders in tests/opl-ref, then make the block renderer agree.
//
// Register map. Operator registers take an operator offset 0x00-0x15 (three groups of eight, the
// last two of each unused); channel registers take a channel 0-8. Channel c's two operators are
// at offsets 8 * (c / 3) + c % 3 (the modulator) and that plus 3 (the carrier).
//
//   01       --x----- Waveform select enable (clear: every operator plays a sine)
//   02-04             Timers (no part of the sound)
//   08       -x------ Note select: F-number bit 8 (set) or bit 9 (clear) is the key code's low bit
//   20-35    x------- Tremolo on                          op_tremolo()
//            -x------ Vibrato on                          op_vibrato()
//            --x----- Sustaining envelope                 op_sustaining()
//            ---x---- Key-scale rate                      op_key_scale_rate()
//            ----xxxx Frequency multiplier                op_multiple()
//   40-55    xx------ Key-scale level                     op_key_scale_level()
//            --xxxxxx Total level, 0.75 dB steps          op_total_level()
//   60-75    xxxx---- Attack rate                         op_attack_rate()
//            ----xxxx Decay rate                          op_decay_rate()
//   80-95    xxxx---- Sustain level, 3 dB steps           op_sustain_level()
//            ----xxxx Release rate                        op_release_rate()
//   A0-A8    xxxxxxxx F-number, low eight bits            ch_fnum()
//   B0-B8    --x----- Key on                              ch_key_on()
//            ---xxx-- Block (octave)                      ch_block()
//            ------xx F-number, high two bits             ch_fnum()
//   BD       x------- Tremolo depth (1 dB / 4.8 dB)       tremolo_depth()
//            -x------ Vibrato depth (7 / 14 cents)        vibrato_depth()
//            --x----- Rhythm mode                         rhythm_mode()
//            ---xxxxx Drum keys: bass drum, snare drum, tom-tom, top cymbal, hi-hat
//   C0-C8    ----xxx- Modulator feedback                  ch_feedback()
//            -------x Connection: 0 FM, 1 additive        ch_additive()
//   E0-F5    ------xx Waveform                            op_waveform()
//
// Each sample the chip clocks its global envelope counter, the noise generator and the two LFOs,
// then every operator's envelope and phase, then computes the operators' outputs channel by
// channel, sums them and hands the sum to the DAC. A register write is seen from the next sample
// on.
#ifndef KOV_TESTS_SYNTH_YM3812_MODEL_H
#define KOV_TESTS_SYNTH_YM3812_MODEL_H

#include <array>
#include <cstdint>

namespace synth_model {

class Ym3812Model {
  public:
    Ym3812Model();

    // Power-on: every register 0, every envelope at full attenuation, the counters at 0, the noise
    // register at 1.
    void Reset();
    void Write(std::uint8_t reg, std::uint8_t value) { regs_[reg] = value; }
    // The next sample, as the DAC outputs it.
    std::int16_t Sample();

  private:
    enum class Envelope : std::uint8_t { Attack, Decay, Sustain, Release };

    struct OperatorState {
        std::uint32_t phase = 0;            // 10.10 fixed point: bits 10-19 are the position
        std::uint32_t attenuation = 0x3FF;  // the envelope, 10 bits of 0.094 dB
        Envelope state = Envelope::Release;
        bool key = false;  // the key as the envelope last saw it
    };

    // ---- Register fields, read from the written values every sample. `op` is an operator
    // offset (0x00-0x15), `ch` a channel (0-8).
    bool wave_select_enable() const { return regs_[0x01] & 0x20; }
    bool note_select() const { return regs_[0x08] & 0x40; }
    bool op_tremolo(int op) const { return regs_[0x20 + op] & 0x80; }
    bool op_vibrato(int op) const { return regs_[0x20 + op] & 0x40; }
    bool op_sustaining(int op) const { return regs_[0x20 + op] & 0x20; }
    bool op_key_scale_rate(int op) const { return regs_[0x20 + op] & 0x10; }
    int op_multiple(int op) const { return regs_[0x20 + op] & 0x0F; }
    int op_key_scale_level(int op) const { return regs_[0x40 + op] >> 6; }
    int op_total_level(int op) const { return regs_[0x40 + op] & 0x3F; }
    int op_attack_rate(int op) const { return regs_[0x60 + op] >> 4; }
    int op_decay_rate(int op) const { return regs_[0x60 + op] & 0x0F; }
    int op_sustain_level(int op) const { return regs_[0x80 + op] >> 4; }
    int op_release_rate(int op) const { return regs_[0x80 + op] & 0x0F; }
    int op_waveform(int op) const { return regs_[0xE0 + op] & 0x03; }
    int ch_fnum(int ch) const { return regs_[0xA0 + ch] | (regs_[0xB0 + ch] & 0x03) << 8; }
    int ch_block(int ch) const { return (regs_[0xB0 + ch] >> 2) & 0x07; }
    bool ch_key_on(int ch) const { return regs_[0xB0 + ch] & 0x20; }
    int ch_feedback(int ch) const { return (regs_[0xC0 + ch] >> 1) & 0x07; }
    bool ch_additive(int ch) const { return regs_[0xC0 + ch] & 0x01; }
    bool tremolo_depth() const { return regs_[0xBD] & 0x80; }
    bool vibrato_depth() const { return regs_[0xBD] & 0x40; }
    bool rhythm_mode() const { return regs_[0xBD] & 0x20; }
    bool bass_drum_key() const { return regs_[0xBD] & 0x10; }
    bool snare_drum_key() const { return regs_[0xBD] & 0x08; }
    bool tom_tom_key() const { return regs_[0xBD] & 0x04; }
    bool top_cymbal_key() const { return regs_[0xBD] & 0x02; }
    bool hi_hat_key() const { return regs_[0xBD] & 0x01; }

    // ---- The stages, in the order of a sample.
    bool ClockNoise();
    std::uint32_t ClockTremolo();
    std::int32_t ClockVibrato();
    bool KeyInput(int ch, int k) const;
    std::uint32_t EffectiveRate(int ch, int op, int rate) const;
    std::uint32_t ClockEnvelope(int ch, int k, std::uint32_t tremolo);
    std::uint32_t ClockPhase(int ch, int k, std::int32_t vibrato);
    std::int32_t OperatorOutput(int ch, int k, std::uint32_t position,
                                std::uint32_t attenuation) const;

    std::array<std::uint8_t, 256> regs_{};
    std::array<std::array<OperatorState, 2>, 9> ops_{};  // [channel][0 modulator, 1 carrier]
    // Each channel's modulator outputs of the last two samples: [0] the one before, [1] the last.
    std::array<std::array<std::int32_t, 2>, 9> modulator_history_{};
    std::uint32_t envelope_counter_ = 0;
    std::uint32_t tremolo_position_ = 0;  // 0 .. 210 * 64 - 1
    std::uint32_t vibrato_position_ = 0;  // 0 .. 8 * 1024 - 1
    std::uint32_t noise_ = 1;             // 23-bit shift register
};

}  // namespace synth_model

#endif
