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
#ifndef KOV_SYNTH_YM3812_H
#define KOV_SYNTH_YM3812_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace synth {

inline constexpr std::uint32_t MasterClockHz = 3579545;
inline constexpr std::uint32_t CyclesPerSample = 72;
// The native output rate, rounded as it is written in WAV headers and register scripts.
inline constexpr std::uint32_t NativeRateHz = 49716;
static_assert((MasterClockHz + CyclesPerSample / 2) / CyclesPerSample == NativeRateHz);

// The chip's ROMs and fixed tables, computed once from their defining formulas (the two small
// tables that follow no formula are listed).
struct ChipTables {
    // Quarter sine as attenuation, 4.8 fixed point (256 = 6.02 dB):
    // LogSin[i] = round(-log2(sin((i + 0.5) * pi / 512)) * 256).
    std::array<std::uint16_t, 256> LogSin;
    // Exponent ROM: Exp[i] = round((2^(i / 256) - 1) * 1024), the fraction of 2^(i/256) in ten
    // bits. The operator reads it at 255 - (attenuation & 0xFF), so that a larger attenuation
    // gives a smaller level.
    std::array<std::uint16_t, 256> Exp;
    // One full cycle of each waveform, 1024 phase steps: attenuation in bits 0-12 (4.8 fixed
    // point), sign in bit 13 (WaveSign).
    std::array<std::array<std::uint16_t, 1024>, 4> Waveform;
    // Signed operator level by waveform entry + envelope attenuation (sign in bit 13, attenuation
    // below it): +-(AttenuationToLevel x 2), the 13-bit level with the half bit the operator keeps.
    std::array<std::int16_t, 16384> SignedLevel;
    // Frequency multiplier register -> multiple, times two (so that 1/2 is exact).
    std::array<std::uint8_t, 16> MultipleX2;
    // Key-scale level ROM by the top four F-number bits, 0.75 dB steps; every block below 8
    // takes 8 steps (6 dB) off, down to 0.
    std::array<std::uint8_t, 16> KeyScaleLevel;
};
const ChipTables& Tables();
inline constexpr std::uint16_t WaveSign = 0x2000;
// Operator attenuation (4.8 fixed point) from which every waveform entry gives level 0: the
// mantissa is below 2^13, so a whole part of 13 shifts it out entirely (about 78 dB, envelope
// attenuation 832 and up). An operator at or past it adds nothing and is not computed.
inline constexpr std::uint32_t SilentAttenuation = 13 * 256;

// Attenuation (4.8 fixed point, any size) to linear level, 13 bits: (1024 + Exp) * 2 >> whole
// part, so 0 gives 4084 and every 256 halves it.
std::uint32_t AttenuationToLevel(std::uint32_t attenuation);

// The YM3014 DAC's floating-point format, 10-bit mantissa and 3-bit exponent: a 16-bit value
// loses the low bits that do not fit (cleared, so negative values move towards minus infinity).
inline std::int16_t DacRoundTrip(std::int32_t value) {
    value = std::min(std::max(value, -32768), 32767);
    // Each doubling of the magnitude past 511 costs the mantissa one more low bit: the bits
    // above bit 8 smeared downwards give the mask of the lost bits (shifts rather than a bit
    // count, so that it vectorizes).
    const std::int32_t magnitude = value ^ (value >> 31);
    std::int32_t dropped = magnitude >> 9;
    dropped |= dropped >> 1;
    dropped |= dropped >> 2;
    dropped |= dropped >> 4;
    return static_cast<std::int16_t>(value & ~dropped);
}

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
    void RenderModulators(std::size_t n, bool rhythm, BlockScratch& b);
    void RenderCarriers(std::size_t n, bool rhythm, BlockScratch& b);
    void RenderDrums(std::size_t n, BlockScratch& b);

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
