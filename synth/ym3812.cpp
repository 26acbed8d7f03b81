#include "synth/ym3812.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

ChipTables BuildTables() {
    ChipTables t{};
    for (int i = 0; i < 256; ++i) {
        // The log-sin ROM holds the first quarter of a sine, sampled at the middle of each of
        // its 256 steps, as attenuation in 4.8 fixed point.
        const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
        t.LogSin[i] = static_cast<std::uint16_t>(std::lround(-std::log2(s) * 256.0));
        // The exponent ROM: the fraction of 2^(i/256) in ten bits; the chip adds the leading 1.
        t.Exp[i] = static_cast<std::uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    // Full sine: the second quarter mirrors the first, the second half is the first with the
    // sign bit (WaveSign) set.
    auto& sine = t.Waveform[0];
    for (int i = 0; i < 1024; ++i) {
        const int q = (i & 0x100) ? (~i & 0xFF) : (i & 0xFF);
        sine[i] = static_cast<std::uint16_t>(t.LogSin[q] | ((i & 0x200) ? WaveSign : 0));
    }
    // The silent parts of the other waveforms use the sine's smallest step (its entry 0), not
    // a true zero, so they still carry a level of 12/4084 at full volume. Open question: the
    // chip may instead force full attenuation there (a true zero); the difference is below
    // -50 dB and measurements of real chips have not settled it.
    const std::uint16_t quiet = sine[0];
    for (int i = 0; i < 1024; ++i) {
        t.Waveform[1][i] = (i & 0x200) ? quiet : sine[i];  // half sine
        t.Waveform[2][i] = sine[i] & ~WaveSign;            // absolute sine
        t.Waveform[3][i] = (i & 0x100) ? quiet : std::uint16_t(sine[i] & ~WaveSign);  // quarter
    }
    // Attenuation to level: the 2^-x mantissa (1024 + Exp, the ROM read backwards) shifted by
    // the whole part, with one bit more than the 13-bit level the chip's operator outputs; the
    // sign is applied to the magnitude, so halving a negative level later rounds it down.
    for (int a = 0; a < 0x2000; ++a) {
        const std::int32_t level =
            static_cast<std::int32_t>(((0x400u | t.Exp[255 - (a & 0xFF)]) << 2) >> (a >> 8));
        t.SignedLevel[a] = static_cast<std::int16_t>(level);
        t.SignedLevel[a | WaveSign] = static_cast<std::int16_t>(-level);
    }
    // Multiplier register -> multiple x2. The chip's table has no 11, 13 or 14: 11 -> 10,
    // 13 -> 12, 14 -> 15.
    t.MultipleX2 = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    // Key-scale level ROM, listed as read from the chip: close to 64 + 8*log2(i/16), but no
    // single rounding of that formula gives every entry.
    t.KeyScaleLevel = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
    return t;
}

// Envelope increments per rate: eight steps chosen by three bits of the global counter (nibble
// n of the word is step n). Rates 4-47 step by 0 or 1 at a frequency that halves per rate/4;
// from 48 on the generator runs every sample and the step size doubles per rate/4 instead.
// The low two bits of the rate pick how many of the eight steps move: 4, 5, 6 or 7. Quirk of the
// slowest row (rates 4-7, reached only through key scaling of rate 1): the odd rates move no
// more often than the even rate below them (4, 4, 6, 6 of eight).
constexpr std::array<std::uint32_t, 64> IncrementTable = [] {
    std::array<std::uint32_t, 64> t{};
    constexpr std::uint32_t SlowRates[4] = {0x10101010, 0x10111010, 0x11101110, 0x11111110};
    constexpr std::uint32_t FastRates[12] = {
        0x11111111, 0x21112111, 0x21212121, 0x22212221,  // 48-51
        0x22222222, 0x42224222, 0x42424242, 0x44424442,  // 52-55
        0x44444444, 0x84448444, 0x84848484, 0x88848884,  // 56-59
    };
    for (int r = 8; r < 48; ++r) t[r] = SlowRates[r & 3];
    for (int r = 4; r < 8; ++r) t[r] = SlowRates[r & 2];
    for (int r = 48; r < 60; ++r) t[r] = FastRates[r - 48];
    for (int r = 60; r < 64; ++r) t[r] = 0x88888888;
    return t;
}();

constexpr std::uint32_t EnvelopeMax = 0x3FF;

// ---------------------------------------------------------------------------------------------
// Noise generator

// The rhythm section's noise: a 23-bit linear-feedback shift register clocked every sample. It
// shifts left; the new bit is the XOR of bits 23, 9, 8 and 1 of the shifted value, and the drums
// read bit 23 (the bit that just left the 23-bit register). Open question: the register's value
// at reset; this core starts it at 1.
inline std::uint32_t NoiseStep(std::uint32_t r) {
    r <<= 1;
    r |= ((r >> 23) ^ (r >> 9) ^ (r >> 8) ^ (r >> 1)) & 1;
    return r & 0xFFFFFF;
}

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

std::uint32_t NoiseJump(std::uint32_t r, std::uint32_t steps) {
    static const NoiseJumps jumps;
    for (int k = 0; steps != 0; ++k, steps >>= 1)
        if (steps & 1) r = jumps.Apply(k, r);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Phase generator

// Phase increment per sample in 10.10 fixed point (a full waveform cycle is 2^20):
// F-number << block, times the multiple. `pm` is the vibrato LFO's output in eighths of the
// F-number's top three bits (so the deviation grows with pitch, about 7 or 14 cents). The
// F-number is carried with two fraction bits and kept to those 12 bits, so vibrato on an
// F-number near 0x3FF wraps around; the shift by a low block drops the fraction bits again.
std::uint32_t PhaseStep(std::uint32_t fnum, std::uint32_t block, std::uint32_t multiple_x2,
                        std::int32_t pm) {
    std::int32_t f = static_cast<std::int32_t>(fnum << 2);
    f += (pm * static_cast<std::int32_t>(fnum >> 7)) >> 1;
    const std::uint32_t f12 = static_cast<std::uint32_t>(f) & 0xFFF;
    return (((f12 << block) >> 2) * multiple_x2) >> 1;
}

// ---------------------------------------------------------------------------------------------
// Envelope generator

void StartAttack(Operator& op) {
    if (op.state == EnvelopeState::Attack) return;
    op.state = EnvelopeState::Attack;
    op.phase = 0;  // key on restarts the waveform
    // Rates 62 and 63 jump straight to full level at key on; they never step in the attack.
    if (op.rate[0] >= 62) op.envelope = 0;
}

void StartRelease(Operator& op) {
    op.state = EnvelopeState::Release;
}

// The state changes the generator checks every sample before it steps: the attack ends at full
// level, the decay at the sustain level. Checked right after the attack ends, so sustain level 0
// skips the decay entirely. Only a step or a register write can make them due.
void EnvelopeTransitions(Operator& op) {
    if (op.state == EnvelopeState::Attack && op.envelope == 0) op.state = EnvelopeState::Decay;
    if (op.state == EnvelopeState::Decay && op.envelope >= op.sustain_attenuation)
        op.state = EnvelopeState::Sustain;
}

inline std::uint32_t CurrentRate(const Operator& op) {
    return op.rate[static_cast<int>(op.state)];
}

// A rate moves the attenuation only on the samples where the global counter's low (11 - rate/4)
// bits are zero; from rate 48 on, every sample.
inline std::uint32_t StepPeriodBits(std::uint32_t rate) {
    const std::uint32_t shift = rate >> 2;
    return shift <= 11 ? 11 - shift : 0;
}
inline std::uint32_t StepPeriodMask(std::uint32_t rate) {
    return (1u << StepPeriodBits(rate)) - 1;
}

// Whether the current rate can change the attenuation at all: rate 0 never moves, and attack
// rates 62/63 only act at key on (an attack rate raised to 15 after key on stalls, as on the chip).
// Outside the attack the attenuation only grows, so once it sits at the maximum the steps change
// nothing (the decay has ended by then: every sustain level is below the maximum).
inline bool EnvelopeMoves(const Operator& op) {
    const std::uint32_t rate = CurrentRate(op);
    if (op.state == EnvelopeState::Attack) return rate != 0 && rate < 62;
    return rate != 0 && op.envelope != EnvelopeMax;
}

// One envelope step at a sample where the counter's low bits allow it; the counter's next three
// bits select the increment.
void StepEnvelope(Operator& op, std::uint32_t counter) {
    const std::uint32_t rate = CurrentRate(op);
    const std::uint32_t step_index = (counter >> StepPeriodBits(rate)) & 7;
    const std::uint32_t inc = (IncrementTable[rate] >> (4 * step_index)) & 0xF;
    if (op.state == EnvelopeState::Attack) {
        // The attack is exponential: each step removes inc/16 of the remaining attenuation,
        // rounded up (the chip adds the complement times the increment).
        const std::int32_t e = op.envelope;
        op.envelope =
            static_cast<std::uint16_t>(e + ((-(e + 1) * static_cast<std::int32_t>(inc)) >> 4));
    } else {
        const std::uint32_t e = op.envelope + inc;
        op.envelope = static_cast<std::uint16_t>(e > EnvelopeMax ? EnvelopeMax : e);
    }
    EnvelopeTransitions(op);
}

// ---------------------------------------------------------------------------------------------
// One block of samples, laid out per operator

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

// Envelope over the block: steps where the global counter says so, and the attenuation runs
// between the steps (and, with tremolo, between the tremolo's changes).
void EnvelopeBlock(Operator& op, std::uint32_t counter0, const TremoloBlock& am, std::size_t n,
                   const std::int16_t* level, AttenuationRuns& runs) {
    runs.Clear();
    std::size_t i = 0;       // the first sample not yet in a run
    std::size_t search = 0;  // where to look for the next step
    for (;;) {
        std::size_t next = n;
        if (EnvelopeMoves(op)) {
            const std::uint32_t mask = StepPeriodMask(CurrentRate(op));
            // Sample j uses counter value counter0 + j + 1.
            next = search + ((0u - (counter0 + static_cast<std::uint32_t>(search) + 1)) & mask);
        }
        const std::size_t end = std::min(next, n);
        const std::uint32_t base = op.envelope + op.base_attenuation;
        if (op.tremolo) {
            while (i < end) {
                const std::size_t stretch = (am.offset + i) / 64;
                const std::size_t to = std::min<std::size_t>(end, (stretch + 1) * 64 - am.offset);
                runs.Add(to, std::min(base + am.value[stretch], EnvelopeMax) << 2, level);
                i = to;
            }
        } else {
            runs.Add(end, std::min(base, EnvelopeMax) << 2, level);
            i = end;
        }
        if (next >= n) return;
        StepEnvelope(op, counter0 + static_cast<std::uint32_t>(next) + 1);
        search = next + 1;
    }
}

// Phase over the block: the accumulator advances by the step before each sample is computed;
// bits 10-19 of each new value are the sample's waveform position. (The short loops over a block
// here are unrolled beyond what the vectorizer does by itself: their counting and branching
// otherwise cost about as much as their work.)
void PhaseBlock(Operator& op, std::uint32_t step, std::size_t n, std::uint32_t* out) {
    std::uint32_t p = op.phase;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < n; ++j) {
        p += step;
        out[j] = (p >> 10) & 0x3FF;
    }
    op.phase = p;
}

// Phase over the block for an operator whose positions nobody reads (a silent one).
void SkipPhase(Operator& op, std::uint32_t step, std::size_t n) {
    op.phase += step * static_cast<std::uint32_t>(n);
}

// A carrier's waveform positions: its own phase moved by a modulator's output (14-bit levels,
// halved to the 13 bits that reach the phase: one full-scale output moves it by two cycles).
void ModulatedPhaseBlock(Operator& op, std::uint32_t step, const std::int32_t* mod, std::size_t n,
                         std::uint32_t* out) {
    std::uint32_t p = op.phase;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < n; ++j) {
        p += step;
        out[j] = ((p >> 10) + static_cast<std::uint32_t>(mod[j] >> 1)) & 0x3FF;
    }
    op.phase = p;
}

// ---------------------------------------------------------------------------------------------
// Operator output

// Signed level of an operator (13 bits and a half bit) at a 10-bit phase with attenuation `att`
// (4.8): the waveform's log value plus the attenuation, turned back into a linear level.
inline std::int32_t OperatorOutput(const std::int16_t* level, const std::uint16_t* wave,
                                   std::uint32_t phase, std::uint32_t att) {
    return level[wave[phase & 0x3FF] + att];
}

// An operator's output over the block at the positions `pos`. Within a run of equal
// attenuation the level table is entered at an offset, which leaves one lookup in the waveform
// and one in the level table per sample.
void OperatorBlock(const std::uint16_t* wave, const std::uint32_t* pos, const AttenuationRuns& runs,
                   std::int32_t* out) {
    std::size_t i = 0;
    for (int r = 0; r < runs.count; ++r) {
        const std::int16_t* row = runs.row[r];
        const std::size_t end = runs.end[r];
#pragma GCC unroll 4
        for (; i < end; ++i) out[i] = row[wave[pos[i]]];
    }
}

// ---------------------------------------------------------------------------------------------
// Channel mix
//
// Modulator outputs of a block live in rows with two samples of history in front: row[j + 2]
// is the output of sample j, row[0] and row[1] those of the two samples before the block (the
// channel's mod_before and mod_last).
constexpr std::size_t ModHistory = 2;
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
constexpr std::size_t ModulatorLatchDelay = 1;  // samples
inline const std::int32_t* LatchedModulatorOutput(const ModRow& row) {
    return row + ModHistory - ModulatorLatchDelay;
}

// Modulators with self-feedback: the sum of the modulator's outputs of the two samples before
// (14-bit levels) shifted right by 10 - feedback is added to its phase. At feedback 7 two
// full-scale outputs move the phase by two cycles (4 pi); each step down halves that. Every
// sample depends on the one before, so the voices are interleaved to keep the chains apart.
// Voice k has the modulator row mod[k] and the positions pos[k]; the rows sit side by side so
// that every voice is reached from the same base at a fixed distance.
struct FeedbackVoice {
    const AttenuationRuns* runs;
    const std::uint16_t* wave;
    int shift;
};

// Kept out of line so that the voices get the registers to themselves. The last output of each
// voice stays in a register, while the one before is read back from the voice's row: it was
// stored two samples ago, so the load is off the chain from one sample to the next (the
// compiler's predictive commoning, which would keep both in registers and spill, is switched off
// for this file in CMakeLists.txt).
template <int N>
[[gnu::noinline]] void FeedbackModulatorsN(const FeedbackVoice* v, ModRow* mod, const PosRow* pos,
                                           std::size_t n) {
    const std::uint16_t* wave[N];
    int shift[N];
    int run[N];
    for (int k = 0; k < N; ++k) {
        wave[k] = v[k].wave;
        shift[k] = v[k].shift;
        run[k] = 0;
    }
    // The samples go in stretches over which no voice's attenuation changes.
    std::size_t i = 0;
    while (i < n) {
        const std::int16_t* row[N];
        std::size_t end = n;
        for (int k = 0; k < N; ++k) {
            end = std::min<std::size_t>(end, v[k].runs->end[run[k]]);
            row[k] = v[k].runs->row[run[k]];
        }
        // Each voice's last output stays at hand; the one before comes back from its row.
        std::int32_t last[N];
        for (int k = 0; k < N; ++k) last[k] = mod[k][i + 1];
        for (; i < end; ++i) {
            for (int k = 0; k < N; ++k) {
                const std::int32_t fb = (mod[k][i] + last[k]) >> shift[k];
                last[k] = row[k][wave[k][(pos[k][i] + fb) & 0x3FF]];
                mod[k][i + 2] = last[k];
            }
        }
        for (int k = 0; k < N; ++k)
            if (v[k].runs->end[run[k]] == end) ++run[k];
    }
}

void FeedbackModulators(const FeedbackVoice* v, int count, ModRow* mod, const PosRow* pos,
                        std::size_t n) {
    switch (count) {
        case 1:
            return FeedbackModulatorsN<1>(v, mod, pos, n);
        case 2:
            return FeedbackModulatorsN<2>(v, mod, pos, n);
        case 3:
            return FeedbackModulatorsN<3>(v, mod, pos, n);
        case 4:
            return FeedbackModulatorsN<4>(v, mod, pos, n);
        case 5:
            return FeedbackModulatorsN<5>(v, mod, pos, n);
        case 6:
            return FeedbackModulatorsN<6>(v, mod, pos, n);
        case 7:
            return FeedbackModulatorsN<7>(v, mod, pos, n);
        case 8:
            return FeedbackModulatorsN<8>(v, mod, pos, n);
        case 9:
            return FeedbackModulatorsN<9>(v, mod, pos, n);
    }
}

// Carriers are added to the mix at half their level (13 bits: an arithmetic shift, so negative
// odd levels round down). They go in groups, each carrier's positions in its own row, so that
// one pass over the mix serves several operators.
struct CarrierVoice {
    const AttenuationRuns* runs;
    const std::uint16_t* wave;
};

template <int N>
void AddCarriersN(const CarrierVoice* v, const PosRow* pos, std::size_t n, std::int32_t* sum) {
    const std::uint16_t* wave[N];
    int run[N];
    for (int k = 0; k < N; ++k) {
        wave[k] = v[k].wave;
        run[k] = 0;
    }
    std::size_t i = 0;
    while (i < n) {
        const std::int16_t* row[N];
        std::size_t end = n;
        for (int k = 0; k < N; ++k) {
            end = std::min<std::size_t>(end, v[k].runs->end[run[k]]);
            row[k] = v[k].runs->row[run[k]];
        }
        for (; i < end; ++i) {
            std::int32_t s = sum[i];
            for (int k = 0; k < N; ++k) s += row[k][wave[k][pos[k][i]]] >> 1;
            sum[i] = s;
        }
        for (int k = 0; k < N; ++k)
            if (v[k].runs->end[run[k]] == end) ++run[k];
    }
}

void AddCarriers(const CarrierVoice* v, int count, const PosRow* pos, std::size_t n,
                 std::int32_t* sum) {
    while (count > 0) {
        // Groups of at most five, as even as possible: five carriers' tables still fit in the
        // registers, and every pass over the mix costs the same.
        const int passes = (count + 4) / 5;
        const int group = (count + passes - 1) / passes;
        switch (group) {
            case 1:
                AddCarriersN<1>(v, pos, n, sum);
                break;
            case 2:
                AddCarriersN<2>(v, pos, n, sum);
                break;
            case 3:
                AddCarriersN<3>(v, pos, n, sum);
                break;
            case 4:
                AddCarriersN<4>(v, pos, n, sum);
                break;
            default:
                AddCarriersN<5>(v, pos, n, sum);
                break;
        }
        v += group;
        pos += group;
        count -= group;
    }
}

// In the additive connection the modulator is heard too, halved like the carrier: `mod` is the
// latched output (LatchedModulatorOutput), the value the carrier would otherwise be modulated with.
void AddModulator(const std::int32_t* mod, std::size_t n, std::int32_t* sum) {
#pragma GCC unroll 4
    for (std::size_t i = 0; i < n; ++i) sum[i] += mod[i] >> 1;
}

// The hi-hat and cymbal phase: a square-ish signal built from bits of the channel 7 modulator's
// and channel 8 carrier's phase generators.
inline std::uint32_t RhythmPhaseBit(std::uint32_t p7, std::uint32_t p8) {
    return (((p7 >> 2) ^ (p7 >> 7)) | (p7 >> 3) | ((p8 >> 5) ^ (p8 >> 3))) & 1;
}

// A drum operator's waveform positions and attenuation, sample by sample.
struct DrumTrack {
    std::uint32_t pos[Ym3812::BlockSize];
    std::uint32_t att[Ym3812::BlockSize];
};

// The four drums of channels 7 and 8, each played by one operator.
struct DrumTracks {
    DrumTrack hi_hat;      // channel 7 modulator
    DrumTrack snare_drum;  // channel 7 carrier
    DrumTrack tom_tom;     // channel 8 modulator
    DrumTrack top_cymbal;  // channel 8 carrier
};

// The hi-hat picks one of four fixed phases by the phase bit and the noise; the snare one of four
// by bit 8 of the hi-hat operator's phase and the noise; the cymbal one of two by the phase bit.
// The tom-tom is a plain operator without feedback. Drums are mixed at twice the level of a
// melodic channel.
void MixDrums(const Channel& ch7, const Channel& ch8, const DrumTracks& t,
              const std::uint8_t* noise, std::size_t n, const std::int16_t* level,
              std::int32_t* sum) {
    const DrumTrack& hh = t.hi_hat;
    const DrumTrack& sd = t.snare_drum;
    const DrumTrack& tom = t.tom_tom;
    const DrumTrack& tc = t.top_cymbal;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t bit = RhythmPhaseBit(hh.pos[i], tc.pos[i]);
        const std::uint32_t nz = noise[i];
        const std::uint32_t hh_phase = (bit << 9) | (0xD0u >> (2 * (nz ^ bit)));
        const std::uint32_t sd_phase = (0x100u << ((hh.pos[i] >> 8) & 1)) ^ (nz << 8);
        std::int32_t out7 = OperatorOutput(level, ch7.modulator().wave, hh_phase, hh.att[i]) >> 1;
        out7 += OperatorOutput(level, ch7.carrier().wave, sd_phase, sd.att[i]) >> 1;
        std::int32_t out8 =
            OperatorOutput(level, ch8.modulator().wave, tom.pos[i], tom.att[i]) >> 1;
        out8 += OperatorOutput(level, ch8.carrier().wave, 0x100u | (bit << 9), tc.att[i]) >> 1;
        sum[i] += out7 * 2 + out8 * 2;
    }
}

// ---------------------------------------------------------------------------------------------
// A channel's modulator and carrier over a block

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

// Whether a channel's modulator runs with the interleaved feedback voices: it feeds itself back
// and is heard at all in this block.
bool HasFeedbackVoice(const Channel& ch, const ChannelBlock& cb) {
    return ch.feedback && !cb.modulator().runs.Silent();
}

// A modulator row starts from the channel's last two outputs and leaves its last two behind.
void LoadModulatorHistory(const Channel& ch, ModRow& row) {
    row[0] = ch.mod_before;
    row[1] = ch.mod_last;
}
void SaveModulatorHistory(Channel& ch, const ModRow& row, std::size_t n) {
    ch.mod_before = row[n];
    ch.mod_last = row[n + 1];
}

// A modulator with feedback: its waveform positions now, its outputs later, interleaved with the
// other voices of FeedbackModulators.
FeedbackVoice FeedbackModulator(Channel& ch, const ChannelBlock& cb, std::size_t n, PosRow& pos) {
    Operator& op = ch.modulator();
    PhaseBlock(op, cb.modulator().step, n, pos);
    return {&cb.modulator().runs, op.wave, 10 - ch.feedback};
}

// A modulator without feedback, or a silent one, which outputs 0 whatever its phase.
void PlainModulator(Channel& ch, const ChannelBlock& cb, std::size_t n, PosRow& pos, ModRow& row) {
    Operator& op = ch.modulator();
    const SlotBlock& s = cb.modulator();
    std::int32_t* out = ModulatorOutput(row);
    if (s.runs.Silent()) {
        SkipPhase(op, s.step, n);
        std::fill(out, out + n, 0);
    } else {
        PhaseBlock(op, s.step, n, pos);
        OperatorBlock(op.wave, pos, s.runs, out);
    }
}

// Carriers whose outputs are still to be added to the mix, each with its row of positions.
struct CarrierQueue {
    CarrierVoice voice[9];
    PosRow* pos;
    int count;
};

// A melodic channel's carrier, modulated by the latched modulator output (FM) or heard beside it
// (additive; that part goes into the mix here). A silent carrier only moves its phase on; an
// audible one joins the queue.
void MelodicCarrier(Channel& ch, const ChannelBlock& cb, const ModRow& mod, std::size_t n,
                    std::int32_t* sum, CarrierQueue& queue) {
    Operator& op = ch.carrier();
    const SlotBlock& s = cb.carrier();
    const std::int32_t* latched = LatchedModulatorOutput(mod);
    if (ch.additive) AddModulator(latched, n, sum);
    if (s.runs.Silent()) {
        SkipPhase(op, s.step, n);
        return;
    }
    std::uint32_t* pos = queue.pos[queue.count];
    if (ch.additive)
        PhaseBlock(op, s.step, n, pos);
    else
        ModulatedPhaseBlock(op, s.step, latched, n, pos);
    queue.voice[queue.count++] = {&s.runs, op.wave};
}

// The bass drum, channel 6's carrier in rhythm mode: like a melodic carrier, except that it takes
// the modulator's output of the same sample (no latch) and the additive connection drops the
// modulator instead of mixing it. Mixed at twice the level of a melodic channel.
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

// A drum operator's positions and its attenuation sample by sample.
void DrumOperator(Operator& op, const SlotBlock& s, std::size_t n, DrumTrack& track) {
    PhaseBlock(op, s.step, n, track.pos);
    s.runs.Expand(track.att);
}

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
    std::uint8_t noise[BlockSize];        // the noise bit of each sample, while the drums listen
    std::array<ChannelBlock, 9> channel;  // envelope runs and phase steps, as channels_
    // Modulators, one row each: feedback voices first (see RenderModulators), so a channel's row
    // is looked up.
    ModRow mod[9];
    PosRow pos[9];
    int mod_row[9];
    ModRow& modulator_row(int c) { return mod[mod_row[c]]; }
    // Carriers: positions of the queued melodic carriers, the bass drum's positions and output.
    PosRow carrier_pos[9];
    PosRow bass_drum_pos;
    std::int32_t bass_drum[BlockSize];
    DrumTracks drums;
    std::int32_t sum[BlockSize];  // the mix, before the DAC
};

Ym3812::Scratch::Scratch() : block_(std::make_unique<BlockScratch>()) {}
Ym3812::Scratch::Scratch(const Scratch&) : Scratch() {}
Ym3812::Scratch::~Scratch() = default;

const ChipTables& Tables() {
    static const ChipTables tables = BuildTables();
    return tables;
}

std::uint32_t AttenuationToLevel(std::uint32_t attenuation) {
    if ((attenuation >> 8) >= 32) return 0;
    return ((0x400u | Tables().Exp[255 - (attenuation & 0xFF)]) << 1) >> (attenuation >> 8);
}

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
        // Key-scale number: block and one F-number bit (bit 9, or bit 8 with note select).
        const std::uint32_t keycode = (ch.block << 1) | ((ch.fnum >> (note_select_ ? 8 : 9)) & 1);
        // Key-scale level: 0.75 dB steps, 8 steps (6 dB) less per block below 8, never negative.
        const std::int32_t ksl_raw = t.KeyScaleLevel[ch.fnum >> 6] - 8 * (8 - ch.block);
        const std::uint32_t ksl = static_cast<std::uint32_t>(std::max(ksl_raw, 0));
        for (Operator& op : ch.op) {
            const std::uint32_t ksr = keycode >> (op.key_scale_rate ? 0 : 2);
            auto effective = [ksr](std::uint32_t r) -> std::uint8_t {
                return r == 0 ? 0
                              : static_cast<std::uint8_t>(std::min<std::uint32_t>(4 * r + ksr, 63));
            };
            op.rate[0] = effective(op.attack);
            op.rate[1] = effective(op.decay);
            op.rate[2] = op.sustaining ? 0 : effective(op.release);
            op.rate[3] = effective(op.release);
            // Sustain level in 3 dB steps (32 envelope units); 15 means 31, i.e. 93 dB.
            const std::uint32_t sl = op.sustain_level | ((op.sustain_level + 1) & 0x10);
            op.sustain_attenuation = sl << 5;
            // Total level 0.75 dB = 8 units; key-scale level 6 dB/oct as is, 3 dB/oct and
            // 1.5 dB/oct halved and quartered.
            static constexpr std::uint8_t KslShift[4] = {0, 2, 1, 3};
            op.base_attenuation = (static_cast<std::uint32_t>(op.total_level) << 3) +
                                  (op.key_scale_level ? ksl << KslShift[op.key_scale_level] : 0);
            op.phase_step = PhaseStep(ch.fnum, ch.block, t.MultipleX2[op.multiple], 0);
            // With waveform select disabled the waveform bits are kept but have no effect.
            op.wave = t.Waveform[wave_select_ ? op.waveform : 0].data();

            const bool key = op.key_inputs != 0;
            if (key != op.key) {
                op.key = key;
                if (key)
                    StartAttack(op);
                else
                    StartRelease(op);
            }
            EnvelopeTransitions(op);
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
    RenderModulators(n, rhythm, b);
    RenderCarriers(n, rhythm, b);
    if (rhythm) RenderDrums(n, b);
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
            b.noise[i] = static_cast<std::uint8_t>(r >> 23);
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

// The modulators' outputs. Those with feedback take the first rows, so that they can run
// interleaved; the others follow. In rhythm mode channels 7 and 8 have none (their operators are
// drums), while channel 6's modulator, the bass drum's, is computed as a melodic one.
void Ym3812::RenderModulators(std::size_t n, bool rhythm, BlockScratch& b) {
    const int channels = rhythm ? 7 : 9;
    FeedbackVoice voices[9];
    int rows = 0;
    for (int c = 0; c < channels; ++c) {
        if (!HasFeedbackVoice(channels_[c], b.channel[c])) continue;
        const int k = rows++;
        b.mod_row[c] = k;
        LoadModulatorHistory(channels_[c], b.mod[k]);
        voices[k] = FeedbackModulator(channels_[c], b.channel[c], n, b.pos[k]);
    }
    FeedbackModulators(voices, rows, b.mod, b.pos, n);
    for (int c = 0; c < channels; ++c) {
        if (HasFeedbackVoice(channels_[c], b.channel[c])) continue;
        const int k = rows++;
        b.mod_row[c] = k;
        LoadModulatorHistory(channels_[c], b.mod[k]);
        PlainModulator(channels_[c], b.channel[c], n, b.pos[k], b.mod[k]);
    }
    for (int c = 0; c < channels; ++c) SaveModulatorHistory(channels_[c], b.modulator_row(c), n);
}

// The carriers into the mix, and in rhythm mode the bass drum. Carriers that sound are queued and
// added in groups at the end, after the additive connections' modulators and the bass drum.
void Ym3812::RenderCarriers(std::size_t n, bool rhythm, BlockScratch& b) {
    std::fill(b.sum, b.sum + n, 0);
    CarrierQueue queue;
    queue.pos = b.carrier_pos;
    queue.count = 0;
    const int melodic = rhythm ? 6 : 9;
    for (int c = 0; c < melodic; ++c)
        MelodicCarrier(channels_[c], b.channel[c], b.modulator_row(c), n, b.sum, queue);
    if (rhythm)
        BassDrum(channels_[6], b.channel[6], b.modulator_row(6), n, b.bass_drum_pos, b.bass_drum,
                 b.sum);
    AddCarriers(queue.voice, queue.count, queue.pos, n, b.sum);
}

// The hi-hat, snare drum, tom-tom and top cymbal into the mix.
void Ym3812::RenderDrums(std::size_t n, BlockScratch& b) {
    Channel& ch7 = channels_[7];
    Channel& ch8 = channels_[8];
    DrumOperator(ch7.modulator(), b.channel[7].modulator(), n, b.drums.hi_hat);
    DrumOperator(ch7.carrier(), b.channel[7].carrier(), n, b.drums.snare_drum);
    DrumOperator(ch8.modulator(), b.channel[8].modulator(), n, b.drums.tom_tom);
    DrumOperator(ch8.carrier(), b.channel[8].carrier(), n, b.drums.top_cymbal);
    MixDrums(ch7, ch8, b.drums, b.noise, n, Tables().SignedLevel.data(), b.sum);
    // Channels 7 and 8 compute no modulator output while they play drums; their history keeps
    // shifting, so it fills with the last value they computed.
    ch7.mod_before = ch7.mod_last;
    ch8.mod_before = ch8.mod_last;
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
