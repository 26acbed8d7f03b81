// What a live play tells its display: the line heard with its channel entries, the channels'
// levels in the chip, the length of one pass; a seek lands on the first line of a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/session/live_play.h"
#include "app/session/module_memory.h"
#include "app/session/module_render.h"
#include "module_builder.h"

namespace kovtest {
namespace {

using Action = kov::PlayControl::Action;

// Time moves only by sleeping.
class StepClock : public kov::PaceClock {
  public:
    double Now() override { return now; }
    void SleepUntil(double seconds) override { now = std::max(now, seconds); }
    double now = 100;
};

class ScriptedControl : public kov::PlayControl {
  public:
    std::function<Action(const kov::LivePlayState&)> step;
    Action Poll(const kov::LivePlayState& state) override { return step(state); }
};

constexpr double Tick = 0.02;  // 50 ticks a second
constexpr int Speed = 4;       // ticks per line
constexpr double Silent = 0x3FF * 0.09375;

// Instant attack, no decay, fast release; the carrier at full level, the modulator silent.
constexpr Instrument Loud = {0x21, 0x21, 0x00, 0x3F, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00};

// Position 0: a note on channel 0 at line 0, one on channel 1 with volume 0x20 at line 2, channel
// 0 keyed off at line 4. Position 1: a note on channel 2 at line 0.
std::vector<std::uint8_t> Song() {
    ModuleBuilder b;
    b.flags = Speed;
    b.instruments = {{1, Loud}};
    b.orders = {0, 1};
    b.patterns[0] = {{0, {Ev(0, 10, 4, 1)}}, {2, {Ev(1, 1, 3, 1, 0xC, 0x20)}}, {4, {Ev(0, 15, 0)}}};
    b.patterns[1] = {{0, {Ev(2, 5, 4, 1)}}};
    return kov::ModuleMemory(b.Build());
}

TEST(TrackerSession, TheLineHeardItsEntriesAndTheLevelsFollowTheSong) {
    const auto memory = Song();
    kov::RenderRequest measure;
    measure.sound = false;
    const double pass = kov::RenderModule(memory.data(), measure).seconds;
    // The first line is read at the first tick, a tick after the start.
    EXPECT_NEAR(pass, 2 * 64 * Speed * Tick, 2 * Tick);

    StepClock clock;
    ScriptedControl control;
    std::vector<kov::LivePlayState> states;
    control.step = [&](const kov::LivePlayState& s) {
        states.push_back(s);
        return Action::None;
    };
    kov::LivePlayOptions options;
    options.stream.seconds = 0.85;
    ASSERT_EQ(kov::PlayLive(memory.data(), options, nullptr, clock, control), kov::ModuleStarted);
    ASSERT_GT(states.size(), 100u);

    std::vector<int> lines_seen;
    for (const kov::LivePlayState& s : states) {
        EXPECT_EQ(s.pass_seconds, pass);
        EXPECT_FALSE(s.pass_cut);
        if (!s.line.read) {
            EXPECT_LT(s.seconds, 2 * Tick);  // only before the first tick
            continue;
        }
        SCOPED_TRACE(testing::Message() << "at " << s.seconds << " s, line " << int{s.line.line});
        // The line heard is the one read last: within one line's time of the song's time.
        EXPECT_LE(s.line.seconds, s.seconds);
        EXPECT_LT(s.seconds - s.line.seconds, Speed * Tick + 0.001);
        EXPECT_EQ(s.line.order_pos, 0);
        EXPECT_EQ(s.line.line, static_cast<int>(s.line.seconds / (Speed * Tick) + 0.5));
        if (lines_seen.empty() || lines_seen.back() != s.line.line)
            lines_seen.push_back(s.line.line);
        const auto& e = s.entries;
        switch (s.line.line) {
            case 0:
                EXPECT_TRUE(e[0].present && e[0].note() == 10 && e[0].instrument() == 1);
                EXPECT_FALSE(e[1].present);
                break;
            case 2:
                EXPECT_FALSE(e[0].present);
                EXPECT_TRUE(e[1].present && e[1].effect() == 0xC && e[1].parameter == 0x20);
                // Both notes sound: channel 0 at full level, channel 1 at volume 0x20 of 0x3F.
                EXPECT_LT(s.levels[0], 1.0);
                EXPECT_GT(s.levels[1], 10.0);
                EXPECT_LT(s.levels[1], 40.0);
                break;
            case 4:
                EXPECT_TRUE(e[0].present && e[0].note() == 15);
                break;
            default:
                for (const kov::ChannelEntry& entry : e) EXPECT_FALSE(entry.present);
        }
        // Channel 0 released at line 4 falls silent within a line; channels 2-8 never sound.
        if (s.line.line >= 6) {
            EXPECT_GT(s.levels[0], 90.0);
        }
        for (std::size_t c = 2; c < s.levels.size(); ++c) EXPECT_EQ(s.levels[c], Silent) << c;
    }
    const std::vector<int> every_line = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(lines_seen, every_line);
}

TEST(TrackerSession, ASeekLandsOnTheFirstLineOfThePosition) {
    const auto memory = Song();
    StepClock clock;
    ScriptedControl control;
    std::vector<kov::LivePlayState> after;
    int polls = 0;
    control.step = [&](const kov::LivePlayState& s) {
        const int n = polls++;
        if (n == 20 || n == 29 || n == 40) after.push_back(s);
        if (n == 10) return Action::Next;
        if (n == 30) return Action::Previous;
        if (n == 40) return Action::Quit;
        return Action::None;
    };
    kov::LivePlayOptions options;
    options.stream.loop = true;
    kov::PlayLive(memory.data(), options, nullptr, clock, control);
    ASSERT_EQ(after.size(), 3u);
    // Ten polls, 5 ms apart, after each seek: still the first line (a line is 80 ms).
    EXPECT_TRUE(after[0].line.read);
    EXPECT_EQ(after[0].line.order_pos, 1);
    EXPECT_EQ(after[0].line.line, 0);
    EXPECT_TRUE(after[0].entries[2].present);
    EXPECT_NEAR(after[0].line.seconds, 64 * Speed * Tick, 2 * Tick);
    // Play resumed at the line's start: ten polls later the song is 50 ms into it.
    EXPECT_NEAR(after[0].seconds - after[0].line.seconds, 0.05, 0.001);
    // And plays on from there.
    EXPECT_EQ(after[1].line.order_pos, 1);
    EXPECT_EQ(after[1].line.line, 1);
    EXPECT_TRUE(after[2].line.read);
    EXPECT_EQ(after[2].line.order_pos, 0);
    EXPECT_EQ(after[2].line.line, 0);
    EXPECT_TRUE(after[2].entries[0].present);
}

}  // namespace
}  // namespace kovtest
