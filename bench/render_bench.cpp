// `kov render` of the program's own module: the player on the simulated PC, every OPL2 write
// through the synthesizer, no file.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/session/module_memory.h"
#include "app/session/module_render.h"
#include "data/data.h"
#include "synth/ym3812.h"

namespace {

void BM_RenderProgramModule(benchmark::State& state) {
    // The module image is copied and laid out by ModuleMemory once, before the loop, so each
    // iteration times only RenderModule.
    const std::vector<std::uint8_t> bytes(ModuleImage, ModuleImage + ModuleImageSize);
    const std::vector<std::uint8_t> memory = kov::ModuleMemory(bytes);
    const double seconds = static_cast<double>(state.range(0));
    std::size_t samples = 0;
    for (auto _ : state) {
        kov::RenderRequest request;
        // Each iteration renders state.range(0) seconds, 10 as registered, from a fresh request.
        request.seconds = seconds;
        const kov::ModuleSound sound = kov::RenderModule(memory.data(), request);
        samples += sound.samples.size();
        benchmark::DoNotOptimize(sound.samples.data());
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
    // Both counters are rates over the run's time: x realtime is seconds of sound made per second,
    // so 10 s of sound rendered in 50 ms reads 200.
    state.counters["x realtime"] = benchmark::Counter(
        static_cast<double>(samples) / synth::NativeRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderProgramModule)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
