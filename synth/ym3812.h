// The YM3812 (OPL2) FM synthesizer: register writes in, native-rate samples out.
//
// One output sample every 72 cycles of the master clock: 3,579,545 / 72 = 49,715.9 Hz, written
// 49,716 everywhere in this project. Nothing here resamples; sample n is chip step n.
//
// Register map (operator registers take an operator offset 0x00-0x15, skipping 0x06, 0x07, 0x0E,
// 0x0F; channel registers take a channel 0-8):
//
//   01       --x----- Waveform select enable (clear: every operator plays a sine)
//            xx-xxxxx Test bits (ignored)
//   02-04    Timers and their flags (not part of the sound; the sound card model owns them)
//   08       x------- CSM speech mode (ignored)
//            -x------ Note select: which F-number bit gives the key-scale number's low bit
//   20-35    x------- Tremolo (amplitude LFO) on
//            -x------ Vibrato (pitch LFO) on
//            --x----- Envelope type: 1 = sustaining (holds at the sustain level until key off)
//            ---x---- Key-scale rate
//            ----xxxx Frequency multiplier
//   40-55    xx------ Key-scale level (0 off, 1 = 3 dB/oct, 2 = 1.5 dB/oct, 3 = 6 dB/oct)
//            --xxxxxx Total level, 0.75 dB steps
//   60-75    xxxx---- Attack rate
//            ----xxxx Decay rate
//   80-95    xxxx---- Sustain level, 3 dB steps (15 means 93 dB)
//            ----xxxx Release rate
//   A0-A8    xxxxxxxx F-number, low eight bits
//   B0-B8    --x----- Key on
//            ---xxx-- Block (octave)
//            ------xx F-number, high two bits
//   BD       x------- Tremolo depth (0 = 1 dB, 1 = 4.8 dB)
//            -x------ Vibrato depth (0 = 7 cents, 1 = 14 cents)
//            --x----- Rhythm mode (channels 6-8 become five drums)
//            ---x---- Bass drum key on
//            ----x--- Snare drum key on
//            -----x-- Tom-tom key on
//            ------x- Top cymbal key on
//            -------x Hi-hat key on
//   C0-C8    ----xxx- Modulator feedback
//            -------x Connection: 0 = FM (modulator into carrier), 1 = additive
//   E0-F5    ------xx Waveform: sine, half sine, absolute sine, quarter (pulse) sine
//
// Timing as the chip shows it to programs: every write takes effect before the next sample is
// computed, so a key-on with an instant attack is heard in the very next sample. Write recovery
// times are the caller's business.
//
// The files of the core, in the order of a sample's work:
//   tables    the ROMs (log-sin, exponent, waveforms, multiplier, key-scale level)
//   phase     the phase generator: increments, vibrato, the waveform positions of a block
//   envelope  the envelope generator: rates, states, steps, a block's attenuation as runs
//   operator  an operator's output from its position and attenuation
//   channel   modulators (feedback, the latch), carriers, the FM and additive connections
//   rhythm    the noise generator and the five drums of rhythm mode
//   dac       the YM3014's floating-point format
//   ym3812    registers, the per-block order of the stages and the chip's interface (this file)
// The readable per-sample model in tests/synth/ym3812_model.h computes the same samples one
// operator at a time; the block renderer here must equal it.
#ifndef KOV_SYNTH_YM3812_H
#define KOV_SYNTH_YM3812_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "synth/dac.h"
#include "synth/tables.h"

namespace synth {

inline constexpr std::uint32_t MasterClockHz = 3579545;
inline constexpr std::uint32_t CyclesPerSample = 72;
// The native output rate, rounded as it is written in WAV headers and register scripts.
inline constexpr std::uint32_t NativeRateHz = 49716;
static_assert((MasterClockHz + CyclesPerSample / 2) / CyclesPerSample == NativeRateHz);

// Envelope states, in the order the generator moves through them.
enum class EnvelopeState : std::uint8_t { Attack, Decay, Sustain, Release };

// One operator (slot): its registers as decoded values and its running state.
struct Operator {
    // Register values.
    std::uint8_t tremolo = 0, vibrato = 0, sustaining = 0, key_scale_rate = 0, multiple = 0;
    std::uint8_t key_scale_level = 0, total_level = 0;
    std::uint8_t attack = 0, decay = 0, sustain_level = 0, release = 0, waveform = 0;

    // Derived from the registers before every step that follows a write.
    std::uint32_t phase_step = 0;        // phase increment without vibrato, 10.10 fixed point
    std::uint32_t base_attenuation = 0;  // total level + key-scale level, envelope units
    std::uint32_t sustain_attenuation = 0;
    std::array<std::uint8_t, 4> rate{};  // effective 6-bit rate for each envelope state
    const std::uint16_t* wave = nullptr;

    // Running state.
    std::uint32_t phase = 0;         // 10.10 fixed point: bits 10-19 index the waveform
    std::uint16_t envelope = 0x3FF;  // attenuation, 10 bits of 0.094 dB (0x3FF is silence)
    EnvelopeState state = EnvelopeState::Release;
    bool key = false;             // the key state the envelope last saw
    std::uint8_t key_inputs = 0;  // bit 0 channel key on, bit 1 rhythm key on
};

// One channel: two operators (modulator, carrier) and the modulator's output history.
struct Channel {
    std::uint16_t fnum = 0;      // 10 bits
    std::uint8_t block = 0;      // 3 bits
    std::uint8_t feedback = 0;   // 3 bits
    std::uint8_t additive = 0;   // connection bit
    std::array<Operator, 2> op;  // the modulator, then the carrier
    // Modulator output (signed, 13 bits and a half bit) of the last sample computed and of the
    // sample before it: the feedback input, and the carrier's modulation one sample late.
    std::int32_t mod_before = 0, mod_last = 0;

    Operator& modulator() { return op[0]; }
    const Operator& modulator() const { return op[0]; }
    Operator& carrier() { return op[1]; }
    const Operator& carrier() const { return op[1]; }
};

class Ym3812 {
  public:
    Ym3812();

    // Power-on state: every register 0, every operator silent, phases, LFOs, the noise generator
    // and the envelope counter at their start.
    void Reset();
    // A write of `value` to register `reg`; heard from the next generated sample on.
    void Write(std::uint8_t reg, std::uint8_t value);
    // Computes `count` samples at the native rate as the DAC outputs them.
    void Generate(std::int16_t* out, std::size_t count);

    // The last value written to a register (the chip itself cannot be read back).
    std::uint8_t reg(std::uint8_t r) const { return regs_[r]; }
    const Channel& channel(int ch) const { return channels_[ch]; }

    // Samples are computed in blocks of at most this many, aligned to the LFO counters so that
    // the vibrato holds over a block: per block, every operator's envelope and tremolo are laid
    // out as runs of equal attenuation and its phase sample by sample, then the channels are
    // mixed.
    static constexpr std::size_t BlockSize = 256;

  private:
    // Work space of one block: the LFOs' values, the noise, every operator's positions, outputs
    // and attenuation runs, and the mix. Nothing in it outlives a block; it is large, so it lives
    // on the heap, and a copy of the chip gets a fresh one of its own.
    struct BlockScratch;

    void WriteOperator(std::uint8_t reg, std::uint8_t value);
    void Prepare();
    // One block in the order the chip does things each sample: LFOs (and the phase steps they
    // give), noise, envelopes, modulators, carriers, drums, DAC.
    void RenderBlock(std::int16_t* out, std::size_t n);
    void StepLfos(std::size_t n, BlockScratch& b);
    void StepNoise(std::size_t n, bool rhythm, BlockScratch& b);
    void StepEnvelopes(std::size_t n, BlockScratch& b);

    class Scratch {
      public:
        Scratch();
        Scratch(const Scratch&);
        Scratch& operator=(const Scratch&) { return *this; }
        ~Scratch();
        BlockScratch& operator*() const { return *block_; }

      private:
        std::unique_ptr<BlockScratch> block_;
    };

    std::array<std::uint8_t, 256> regs_{};
    std::array<Channel, 9> channels_{};
    bool dirty_ = true;  // a write happened since the last sample

    // Global state.
    std::uint32_t env_counter_ = 0;  // global envelope counter, +1 per sample
    std::uint32_t am_counter_ = 0;   // tremolo position, 0 .. 210*64-1
    std::uint32_t pm_counter_ = 0;   // vibrato position, 8 steps of 1024 samples
    std::uint32_t noise_ = 1;        // 23-bit noise shift register (output at bit 23)
    std::uint32_t noise_owed_ = 0;   // steps the noise register is behind while no drum listens
    std::uint8_t rhythm_ = 0;        // register 0xBD
    bool wave_select_ = false;       // register 0x01 bit 5
    bool note_select_ = false;       // register 0x08 bit 6
    Scratch scratch_;
};

}  // namespace synth

#endif
