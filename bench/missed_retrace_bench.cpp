// The viewer with the program's own picture and module on the simulated PC: how many vertical
// retraces the frame loop misses. Each iteration of the loop waits for one retrace; when a timer
// interrupt covers a whole retrace the wait takes the next one, and the glide hitches. A missed
// retrace shows in the frame trace as a gap of two or more display frames between iterations.
//
// Reports, per run of 85 seconds of machine time (5,964 frames at 70.086 Hz) with and without
// an OPL2: frames shown, retraces missed, and missed retraces per minute.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/session/viewer_run.h"
#include "platform/sim/vga.h"

namespace {

constexpr std::uint64_t RunFrames = 5964;

struct RetraceCount {
    std::uint64_t iterations = 0;
    std::uint64_t missed = 0;
    std::uint64_t display_frames = 0;
};

RetraceCount CountMissedRetraces(bool opl) {
    RetraceCount count;
    kov::HeadlessOptions o;
    o.machine.opl_present = opl;
    // Glide down and up through the picture, then Esc.
    std::uint64_t frame = 0;
    for (int pass = 0; frame < RunFrames; ++pass) {
        o.keys.push_back({frame, static_cast<std::uint8_t>(pass % 2 == 0 ? 0x50 : 0x48)});
        frame += 600;
    }
    o.keys.push_back({RunFrames, 0x01});
    o.max_iterations = 2 * RunFrames;
    std::uint64_t first = 0, previous = 0;
    o.on_frame = [&](const kov::FrameRecord& f) {
        if (count.iterations == 0)
            first = f.display_frame;
        else if (f.display_frame >= previous + 2)
            count.missed += f.display_frame - previous - 1;
        previous = f.display_frame;
        ++count.iterations;
    };
    kov::RunHeadless(o);
    count.display_frames = previous - first + 1;
    return count;
}

void BM_ViewerMissedRetraces(benchmark::State& state) {
    const bool opl = state.range(0) != 0;
    RetraceCount count;
    for (auto _ : state) count = CountMissedRetraces(opl);
    const double minutes = static_cast<double>(count.display_frames) * sim::VgaTiming::FrameTicks /
                           static_cast<double>(sim::MasterHz) / 60.0;
    state.counters["frames"] = static_cast<double>(count.display_frames);
    state.counters["missed"] = static_cast<double>(count.missed);
    state.counters["missed_per_minute"] = static_cast<double>(count.missed) / minutes;
    state.SetLabel(opl ? "OPL2 present" : "no OPL2");
}
BENCHMARK(BM_ViewerMissedRetraces)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
