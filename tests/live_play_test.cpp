// A module played in real time against a simulated clock: the sound device's queue paces the
// machine, the wall clock does without sound; seeks land on the order positions asked for.
#include "app/session/live_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/session/module_memory.h"
#include "app/session/module_render.h"
#include "app/session/module_stream.h"
#include "fixture_file.h"

namespace kovtest {
namespace {

std::vector<std::uint8_t> DemoMemory() {
    const std::vector<std::uint8_t> bytes = FixtureBytes("demo.kov");
    EXPECT_FALSE(bytes.empty());
    return kov::ModuleMemory(bytes);
}

// Time moves only by sleeping.
class StepClock : public kov::PaceClock {
  public:
    double Now() override { return now; }
    void SleepUntil(double seconds) override { now = std::max(now, seconds); }
    double now = 100;
};

// A device that plays the queue at the chip's rate from the first sample queued, by the clock.
class FakeDevice : public kov::SoundOut {
  public:
    explicit FakeDevice(StepClock& clock) : clock_(clock) {}
    double QueuedSeconds() override {
        Consume();
        return static_cast<double>(queued_) / kov::ChipRateHz;
    }
    void Queue(const std::vector<std::int16_t>& samples) override {
        Consume();
        if (started_ && queued_ == 0) ++underruns;
        if (!started_) last_ = clock_.now;
        started_ = true;
        queued_ += samples.size();
        most_queued = std::max(most_queued, static_cast<double>(queued_) / kov::ChipRateHz);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    void Drain() override { drained = true; }
    void Pause(bool) override {}

    std::vector<std::int16_t> all;
    double most_queued = 0;
    int underruns = 0;
    bool drained = false;

  private:
    void Consume() {
        if (!started_) return;
        const auto played = static_cast<std::size_t>((clock_.now - last_) * kov::ChipRateHz);
        last_ += static_cast<double>(played) / kov::ChipRateHz;
        queued_ -= std::min(queued_, played);
    }
    StepClock& clock_;
    bool started_ = false;
    double last_ = 0;
    std::size_t queued_ = 0;
};

class ScriptedControl : public kov::PlayControl {
  public:
    std::function<Action(const kov::LivePlayState&)> step;
    Action Poll(const kov::LivePlayState& state) override { return step(state); }
};

TEST(LivePlay, TheDeviceQueueIsKeptFullAndTheSoundWhole) {
    const auto memory = DemoMemory();
    kov::RenderRequest request;
    request.seconds = 3;
    const kov::ModuleSound whole = kov::RenderModule(memory.data(), request);

    StepClock clock;
    FakeDevice device(clock);
    ScriptedControl control;
    control.step = [](const kov::LivePlayState&) { return kov::PlayControl::Action::None; };
    kov::LivePlayOptions options;
    options.stream.seconds = 3;
    EXPECT_EQ(kov::PlayLive(memory.data(), options, &device, clock, control), kov::ModuleStarted);
    EXPECT_TRUE(device.all == whole.samples);
    EXPECT_EQ(device.underruns, 0);
    EXPECT_LE(device.most_queued, options.ahead_seconds + options.block_seconds + 0.001);
    EXPECT_TRUE(device.drained);
    // The run took the song's time, not more: the machine was never left behind.
    EXPECT_NEAR(clock.now - 100, 3, 0.06);
}

// Without sound the song's time follows the clock, a little ahead of it.
TEST(LivePlay, WithoutSoundTheWallClockPaces) {
    const auto memory = DemoMemory();
    StepClock clock;
    ScriptedControl control;
    double worst = 0;
    control.step = [&](const kov::LivePlayState& s) {
        worst = std::max(worst, std::abs(s.seconds - (clock.now - 100)));
        return kov::PlayControl::Action::None;
    };
    kov::LivePlayOptions options;
    options.stream.seconds = 2;
    kov::PlayLive(memory.data(), options, nullptr, clock, control);
    EXPECT_LE(worst, options.ahead_seconds + options.block_seconds + 0.001);
    EXPECT_NEAR(clock.now - 100, 2, 0.06);
}

// A pause stops the song's time; after it the song goes on from where it stopped.
TEST(LivePlay, PauseHoldsTheSongsTime) {
    const auto memory = DemoMemory();
    StepClock clock;
    ScriptedControl control;
    std::vector<double> seconds;
    int polls = 0;
    control.step = [&](const kov::LivePlayState& s) {
        const int n = polls++;
        seconds.push_back(s.seconds);
        if (n == 100 || n == 300) return kov::PlayControl::Action::TogglePause;
        if (n == 400) return kov::PlayControl::Action::Quit;
        EXPECT_EQ(s.paused, n > 100 && n <= 300) << n;
        return kov::PlayControl::Action::None;
    };
    kov::PlayLive(memory.data(), {}, nullptr, clock, control);
    ASSERT_EQ(seconds.size(), 401u);
    const double held = seconds[101];
    for (int n = 101; n <= 300; ++n) EXPECT_NEAR(seconds[n], held, 0.011) << n;
    // 100 polls after the pause, 5 ms apart: half a second more, not the 1.5 s of the clock.
    EXPECT_NEAR(seconds[400] - held, 0.5, 0.03);
}

// Next, next, previous: the positions of the song's pass in order, each from its first line.
TEST(LivePlay, SeeksGoToTheNextAndPreviousOrderPositions) {
    const auto memory = DemoMemory();
    StepClock clock;
    ScriptedControl control;
    // The positions as the song plays them (order-list jumps included).
    kov::StreamOptions loop;
    loop.loop = true;
    std::vector<unsigned> order;
    {
        kov::ModuleStream stream(memory.data(), loop);
        std::vector<std::int16_t> discard;
        while (order.size() < 3) {
            const unsigned at = stream.position().order_pos;
            if (order.empty() || order.back() != at) order.push_back(at);
            stream.Play(0.005, discard);
        }
    }
    std::vector<kov::LivePlayState> after_seek;
    int polls = 0;
    const kov::PlayControl::Action script[] = {kov::PlayControl::Action::Next,
                                               kov::PlayControl::Action::Next,
                                               kov::PlayControl::Action::Previous};
    control.step = [&](const kov::LivePlayState& s) {
        const int n = polls++;
        if (n > 0 && n <= 3) after_seek.push_back(s);
        if (n < 3) return script[n];
        return kov::PlayControl::Action::Quit;
    };
    kov::LivePlayOptions options;
    options.stream = loop;
    kov::PlayLive(memory.data(), options, nullptr, clock, control);
    ASSERT_EQ(after_seek.size(), 3u);
    const unsigned expected[] = {order[1], order[2], order[1]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The line heard: the player itself runs ahead of it by the sound kept queued.
        EXPECT_EQ(after_seek[i].line.order_pos, expected[i]);
        EXPECT_EQ(after_seek[i].line.line, 0);
    }
}

}  // namespace
}  // namespace kovtest
