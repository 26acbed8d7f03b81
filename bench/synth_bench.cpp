// Throughput of the YM3812 core on a busy stream: all nine channels sounding at once, FM and
// additive voices with feedback, tremolo and vibrato, a new note or pitch on every channel every
// 1/50 s tick and volume changes in between, as a tracker module drives the chip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/opl_script.h"
#include "synth/ym3812.h"

namespace {

constexpr int OperatorOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Ten seconds of music: instruments on all channels, then per tick a key-off/key-on or a pitch
// step on every channel and a total-level change on three of them.
synth::OplScript BusyStream(bool rhythm) {
    synth::OplScript s;
    s.rate = synth::NativeRateHz;
    s.length = 10 * synth::NativeRateHz;
    auto w = [&s](std::uint32_t at, int reg, int value) {
        s.writes.push_back({at, std::uint8_t(reg), std::uint8_t(value)});
    };
    w(0, 0x01, 0x20);
    w(0, 0x08, 0x00);
    w(0, 0xBD, rhythm ? 0xE0 : 0xC0);
    for (int ch = 0; ch < 9; ++ch) {
        const int m = OperatorOffset[ch], c = m + 3;
        w(0, 0x20 + m, 0x80 | 0x20 | (ch % 4 + 1));  // tremolo, sustaining
        w(0, 0x20 + c, 0x40 | 0x20 | 0x10 | 1);      // vibrato, sustaining, key scale rate
        w(0, 0x40 + m, 0x40 | (10 + ch));
        w(0, 0x40 + c, 0x80 | ch);
        w(0, 0x60 + m, 0xF3);
        w(0, 0x60 + c, 0xD4);
        w(0, 0x80 + m, 0x35);
        w(0, 0x80 + c, 0x27);
        w(0, 0xE0 + m, ch & 3);
        w(0, 0xE0 + c, (ch >> 1) & 3);
        w(0, 0xC0 + ch, ((ch % 8) << 1) | (ch & 1));
    }
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (std::uint32_t tick = 0;; ++tick) {
        const std::uint32_t at = static_cast<std::uint32_t>((tick * 49716ull + 25) / 50);
        if (at >= s.length) break;
        for (int ch = 0; ch < 9; ++ch) {
            const int fnum = 0x158 + static_cast<int>(next() % 0x150);
            const int block = 2 + ch % 5;
            if (tick % 8 == 0) w(at, 0xB0 + ch, (block << 2) | (fnum >> 8));  // key off
            w(at, 0xA0 + ch, fnum & 0xFF);
            w(at, 0xB0 + ch, 0x20 | (block << 2) | (fnum >> 8));
            if (static_cast<std::uint32_t>(ch % 3) == tick % 3)
                w(at, 0x40 + OperatorOffset[ch] + 3, 0x80 | (next() % 24));
        }
        if (rhythm && tick % 4 == 0) {
            w(at, 0xBD, 0xE0);
            w(at, 0xBD, 0xE0 | (next() & 0x1F));
        }
    }
    return s;
}

void RenderBusyStream(benchmark::State& state, bool rhythm) {
    const synth::OplScript script = BusyStream(rhythm);
    std::vector<std::int16_t> out(script.length);
    for (auto _ : state) {
        synth::Ym3812 chip;
        std::uint32_t done = 0;
        for (const synth::ScriptWrite& w : script.writes) {
            if (w.sample > done) {
                chip.Generate(out.data() + done, w.sample - done);
                done = w.sample;
            }
            chip.Write(w.reg, w.value);
        }
        chip.Generate(out.data() + done, script.length - done);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * script.length;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["x_realtime"] =
        benchmark::Counter(samples / synth::NativeRateHz, benchmark::Counter::kIsRate);
}

void BM_NineBusyChannels(benchmark::State& state) {
    RenderBusyStream(state, false);
}
void BM_SixChannelsAndRhythm(benchmark::State& state) {
    RenderBusyStream(state, true);
}

BENCHMARK(BM_NineBusyChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixChannelsAndRhythm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
