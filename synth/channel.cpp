#include "synth/channel.h"

#include <algorithm>

#include "synth/operator.h"
#include "synth/phase.h"

namespace synth {

namespace {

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
// for the synthesizer in CMakeLists.txt).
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

// In the additive connection the modulator is heard too, halved like the carrier: `mod` is the
// latched output (LatchedModulatorOutput), the value the carrier would otherwise be modulated with.
void AddModulator(const std::int32_t* mod, std::size_t n, std::int32_t* sum) {
#pragma GCC unroll 4
    for (std::size_t i = 0; i < n; ++i) sum[i] += mod[i] >> 1;
}

// The outputs of `count` (1-9) feedback voices over the block, into their rows.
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

// The queued carriers into the mix.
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

}  // namespace

// Those with feedback take the first rows, so that they can run interleaved; the others follow.
void RenderModulators(std::array<Channel, 9>& channels, const std::array<ChannelBlock, 9>& blocks,
                      int count, std::size_t n, ModulatorRows& rows) {
    FeedbackVoice voices[9];
    int used = 0;
    for (int c = 0; c < count; ++c) {
        if (!HasFeedbackVoice(channels[c], blocks[c])) continue;
        const int k = used++;
        rows.row_of[c] = k;
        LoadModulatorHistory(channels[c], rows.mod[k]);
        voices[k] = FeedbackModulator(channels[c], blocks[c], n, rows.pos[k]);
    }
    FeedbackModulators(voices, used, rows.mod, rows.pos, n);
    for (int c = 0; c < count; ++c) {
        if (HasFeedbackVoice(channels[c], blocks[c])) continue;
        const int k = used++;
        rows.row_of[c] = k;
        LoadModulatorHistory(channels[c], rows.mod[k]);
        PlainModulator(channels[c], blocks[c], n, rows.pos[k], rows.mod[k]);
    }
    for (int c = 0; c < count; ++c) SaveModulatorHistory(channels[c], rows.of(c), n);
}

// Carriers that sound are queued and added in groups at the end, after the additive connections'
// modulators.
void RenderCarriers(std::array<Channel, 9>& channels, const std::array<ChannelBlock, 9>& blocks,
                    int count, const ModulatorRows& rows, std::size_t n, PosRow* pos,
                    std::int32_t* sum) {
    CarrierQueue queue;
    queue.pos = pos;
    queue.count = 0;
    for (int c = 0; c < count; ++c)
        MelodicCarrier(channels[c], blocks[c], rows.of(c), n, sum, queue);
    AddCarriers(queue.voice, queue.count, queue.pos, n, sum);
}

}  // namespace synth
