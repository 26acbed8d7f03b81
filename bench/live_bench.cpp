// The live viewer's own work per second of display, without the waiting: the program on the
// simulated PC gliding down and up through its picture (Down and Up held in turn, 2 s each), each
// frame drawn as a front-end draws it, the chip's sound synthesized and resampled to 48 kHz as for
// the sound device. The pacing clock never sleeps, so the time measured is the processor's.
//
// Reports cpu_share: the processor time a second of display costs, as a share of one core (the
// goal is under 10% for the window and the terminal). The window's figure is the picture it
// computes per frame; scaling and presenting it is SDL's (and the GPU's, where there is one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/frontend/terminal_screen.h"
#include "app/io/stream_resampler.h"
#include "app/session/live_run.h"
#include "app/session/module_render.h"
#include "format/cp437.h"

namespace {

constexpr std::uint64_t RunFrames = 701;  // 10 s of display
constexpr double DeviceRate = 48000;

// Time as the machine's, never waited for.
class NoWaitClock : public kov::PaceClock {
  public:
    double Now() override { return now_; }
    void SleepUntil(double seconds) override { now_ = std::max(now_, seconds); }

  private:
    double now_ = 0;
};

// The sound device's work on our side: resampling. Its queue is always short of the target.
class ResamplingSound : public kov::SoundOut {
  public:
    double QueuedSeconds() override { return 0; }
    void Queue(const std::vector<std::int16_t>& samples) override {
        out_.clear();
        resampler_.Process(samples, out_);
        benchmark::DoNotOptimize(out_.data());
    }
    void Drain() override {}
    void Pause(bool) override {}

  private:
    kov::StreamResampler resampler_{kov::ChipRateHz, DeviceRate};
    std::vector<std::int16_t> out_;
};

// Down and Up held in turn, 2 s (140 frames) each, as a PC keyboard sends them: make, the
// typematic repeats at 10.9 a second after 500 ms, break.
class GlidingKeys {
  public:
    void Take(std::uint64_t frame, std::vector<std::uint8_t>& bytes) {
        const std::uint64_t phase = frame % 140;
        const std::uint8_t key = (frame / 140) % 2 == 0 ? 0x50 : 0x48;
        const bool repeat = phase >= 35 && (phase - 35) % 6 == 0;
        if (phase == 0 || repeat) bytes.insert(bytes.end(), {0xE0, key});
        if (phase == 139) bytes.insert(bytes.end(), {0xE0, static_cast<std::uint8_t>(key | 0x80)});
    }
};

class TerminalLike : public kov::LiveFrontEnd {
  public:
    TerminalLike() {
        for (int code = 0; code < 256; ++code) {
            look_.glyphs[code] = kovdata::Cp437ToUnicode(static_cast<std::uint8_t>(code));
        }
        look_.palette = kov::TextPalette();
    }
    void ShowFrame(const kov::LiveFrame& frame) override {
        frame_ = frame.number;
        const kov::ScreenGrid grid = kov::ComposeScreen(frame.text_memory, frame.start_address,
                                                        frame.preset_row_scan, frame.number, look_);
        const std::string text =
            kov::DrawScreen(shown_ ? &*shown_ : nullptr, grid, kov::ColourMode::TrueColour, 80, 25);
        bytes_ += text.size();
        shown_ = grid;
    }
    void TakeKeys(std::vector<std::uint8_t>& bytes) override { keys_.Take(frame_, bytes); }
    std::uint64_t bytes() const { return bytes_; }

  private:
    kov::ScreenLook look_;
    std::optional<kov::ScreenGrid> shown_;
    std::uint64_t frame_ = 0;
    std::uint64_t bytes_ = 0;
    GlidingKeys keys_;
};

class WindowLike : public kov::LiveFrontEnd {
  public:
    void ShowFrame(const kov::LiveFrame& frame) override {
        frame_ = frame.number;
        const RgbPicture picture = kov::LivePicture(frame);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    void TakeKeys(std::vector<std::uint8_t>& bytes) override { keys_.Take(frame_, bytes); }

  private:
    std::uint64_t frame_ = 0;
    GlidingKeys keys_;
};

void Glide(kov::LiveFrontEnd& front_end, bool sound) {
    ResamplingSound device;
    kov::LiveOptions options;
    options.end_frame = RunFrames;
    if (sound) options.sound = &device;
    NoWaitClock clock;
    kov::RunLive(options, front_end, clock);
}

template <class FrontEnd>
void BM_Glide(benchmark::State& state) {
    const bool sound = state.range(0) != 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        FrontEnd front_end;
        Glide(front_end, sound);
        frames += RunFrames;
    }
    // Seconds of display per second of processor time, inverted: the processor's share.
    state.counters["cpu_share"] =
        benchmark::Counter(static_cast<double>(frames) / kov::FramesPerSecond,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Glide, TerminalLike)
    ->ArgName("sound")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Glide, WindowLike)
    ->ArgName("sound")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
