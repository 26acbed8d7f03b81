#include "synth/envelope.h"

#include <algorithm>
#include <array>

namespace synth {

namespace {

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
// bits are zero; from rate 44 on, every sample.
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

}  // namespace

void PrepareEnvelopes(Channel& ch, bool note_select) {
    // Key-scale number: block and one F-number bit (bit 9, or bit 8 with note select).
    const std::uint32_t keycode = (ch.block << 1) | ((ch.fnum >> (note_select ? 8 : 9)) & 1);
    // Key-scale level: 0.75 dB steps, 8 steps (6 dB) less per block below 8, never negative.
    const std::int32_t ksl_raw = Tables().KeyScaleLevel[ch.fnum >> 6] - 8 * (8 - ch.block);
    const std::uint32_t ksl = static_cast<std::uint32_t>(std::max(ksl_raw, 0));
    for (Operator& op : ch.op) {
        // Rate register r runs at 4r plus the key code (all of it with key-scale rate, its top two
        // bits without), at most 63; register 0 stays 0, which never moves.
        const std::uint32_t ksr = keycode >> (op.key_scale_rate ? 0 : 2);
        auto effective = [ksr](std::uint32_t r) -> std::uint8_t {
            return r == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(4 * r + ksr, 63));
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

}  // namespace synth
