// The sequencer's timing: when each line record plays, order list travel, pattern breaks.
#include <gtest/gtest.h>

#include "module_builder.h"
#include "player/opl.h"
#include "sim_fixture.h"

namespace kovtest {
namespace {

// A line record that keys on a note naming it: channel `ch`, note id = octave * 12 + note - 1.
Line Mark(std::uint8_t line, std::uint8_t ch, int id, std::vector<Entry> more = {}) {
    std::vector<Entry> entries{
        Ev(ch, static_cast<std::uint8_t>(id % 12 + 1), static_cast<std::uint8_t>(id / 12))};
    entries.insert(entries.end(), more.begin(), more.end());
    return Line{line, entries};
}

struct KeyOn {
    int tick;  // 1 = the first interrupt after the start
    int channel;
    int id;
    bool operator==(const KeyOn&) const = default;
};

std::ostream& operator<<(std::ostream& os, const KeyOn& k) {
    return os << "{tick " << k.tick << ", ch " << k.channel << ", id " << k.id << "}";
}

class SequencerTest : public SimTest {
  protected:
    void Start(const ModuleBuilder& b) { ASSERT_EQ(InstallAndStart(b.Build()), StartStarted); }

    // Runs `n` ticks and lists the notes keyed on, from the A0/B0 writes of each key on.
    std::vector<KeyOn> KeyOns(int n) {
        std::vector<KeyOn> out;
        const auto ticks = TickWrites(n);
        for (int t = 0; t < n; ++t) {
            const auto& w = ticks[t];
            for (std::size_t i = 1; i < w.size(); ++i) {
                const bool key_on = w[i].reg >= 0xB0 && w[i].reg <= 0xB8 && (w[i].value & 0x20) &&
                                    w[i - 1].reg == w[i].reg - 0x10;
                if (!key_on) continue;
                const int fnum = (w[i].value & 3) * 256 + w[i - 1].value;
                const auto note =
                    std::find(std::begin(NoteFreqTable), std::end(NoteFreqTable), fnum) -
                    std::begin(NoteFreqTable);
                out.push_back({ticks_run_ + t + 1, w[i].reg - 0xB0,
                               ((w[i].value >> 2) & 7) * 12 + static_cast<int>(note)});
            }
        }
        ticks_run_ += n;
        return out;
    }

    int ticks_run_ = 0;
};

TEST_F(SequencerTest, LinesPlayEverySpeedTicksFromTheFirstTick) {
    ModuleBuilder b;
    b.flags = 3;
    b.patterns[0] = {Mark(0, 0, 0), Mark(1, 0, 1), Mark(5, 0, 5)};
    Start(b);
    EXPECT_EQ(KeyOns(20), (std::vector<KeyOn>{{1, 0, 0}, {4, 0, 1}, {16, 0, 5}}));
}

TEST_F(SequencerTest, SpeedZeroMakesLinesOf256Ticks) {
    ModuleBuilder b;
    b.flags = 0;
    b.patterns[0] = {Mark(0, 0, 0), Mark(1, 0, 1)};
    Start(b);
    EXPECT_EQ(KeyOns(258), (std::vector<KeyOn>{{1, 0, 0}, {257, 0, 1}}));
}

TEST_F(SequencerTest, PatternsLast64LinesAndTheOrderListLoops) {
    ModuleBuilder b;
    b.flags = 1;
    b.orders = {0, 1, 2};
    b.patterns[0] = {Mark(0, 0, 0), Mark(2, 0, 2)};  // ends early: lines 3..63 are empty
    b.patterns[2] = {Mark(63, 2, 63)};
    // Pattern 1 has no line records: 64 empty lines.
    Start(b);
    EXPECT_EQ(KeyOns(64 * 3 + 1),
              (std::vector<KeyOn>{{1, 0, 0}, {3, 0, 2}, {128 + 64, 2, 63}, {193, 0, 0}}));
}

TEST_F(SequencerTest, RecordsThatCannotBeReachedAreNeverPlayed) {
    ModuleBuilder b;
    b.flags = 1;
    b.orders = {0, 0};
    b.patterns[0] = {Mark(4, 0, 4), Mark(2, 0, 2), Mark(9, 0, 9)};  // out of order
    Start(b);
    EXPECT_EQ(KeyOns(128), (std::vector<KeyOn>{{5, 0, 4}, {64 + 5, 0, 4}}));

    ModuleBuilder high;
    high.flags = 1;
    high.patterns[0] = {Mark(3, 0, 3), Line{70, {Ev(0, 1, 1)}}, Mark(8, 0, 8)};
    Start(high);
    EXPECT_EQ(KeyOns(64), (std::vector<KeyOn>{{128 + 4, 0, 3}}));  // ticks count on from above
}

TEST_F(SequencerTest, PatternBreakEntersTheNextPatternSpeedPlusOneTicksLater) {
    ModuleBuilder b;
    b.flags = 2;
    b.orders = {0, 1};
    // Line 1: entry on ch 0, then the break to line 5 on ch 1, then an entry that is not played.
    b.patterns[0] = {Mark(0, 0, 0), Line{1, {Ev(0, 1, 1), Fx(1, 0xD, 5), Ev(2, 1, 2)}},
                     Mark(2, 0, 9)};
    b.patterns[1] = {Mark(3, 1, 3), Mark(6, 1, 6), Mark(7, 1, 7)};  // no line 5: resumes at 6
    Start(b);
    // Line 5 is due at tick 3 + 2 + 1 = 6 and is empty; line 6 follows 2 ticks later.
    EXPECT_EQ(KeyOns(10), (std::vector<KeyOn>{{1, 0, 0}, {3, 0, 12}, {8, 1, 6}, {10, 1, 7}}));
    EXPECT_EQ(Player.OrderPos, 1);
}

TEST_F(SequencerTest, SetSpeedBeforeABreakSetsTheWaitAfterIt) {
    ModuleBuilder b;
    b.flags = 2;
    b.orders = {0, 1};
    b.patterns[0] = {Line{0, {Fx(0, 0xF, 5), Fx(1, 0xD, 0), Fx(2, 0xD, 9)}}};
    b.patterns[1] = {Mark(0, 1, 0), Mark(9, 1, 9)};
    Start(b);
    EXPECT_EQ(KeyOns(7), (std::vector<KeyOn>{{7, 1, 0}}));  // 5 + 1 ticks later
    EXPECT_EQ(Player.CurrentLine, 1);                       // the second break was not played
}

TEST_F(SequencerTest, BreakPastTheLastRecordOrIntoAnEmptyPatternLeavesTheRestEmpty) {
    ModuleBuilder b;
    b.flags = 1;
    b.orders = {0, 1, 2, 0};
    b.patterns[0] = {Line{0, {Fx(0, 0xD, 40)}}};
    b.patterns[1] = {Mark(10, 1, 10), Line{20, {Fx(0, 0xD, 62)}}};  // never reached: break to 40
    // Pattern 2 is empty: the break to 62 never comes, so entering it plays 64 lines.
    Start(b);
    EXPECT_EQ(KeyOns(64), std::vector<KeyOn>{});
    EXPECT_EQ(Player.OrderPos, 2);
    EXPECT_EQ(Player.PatternPtr, 0);
}

TEST_F(SequencerTest, JumpsAreFollowedAtPatternEndAndOnBreaks) {
    ModuleBuilder b;
    b.flags = 1;
    b.orders = {0, 0x83, 2, 0x82};  // 0, jump to 3, (2), jump to 2
    b.patterns[0] = {Mark(0, 0, 0), Line{1, {Fx(0, 0xD, 0)}}};
    b.patterns[2] = {Mark(0, 2, 1), Line{1, {Fx(0, 0xD, 0)}}};
    Start(b);
    // Pattern 0, break -> position 1 jumps to 3, which jumps to 2: pattern 2; its break -> 3 -> 2.
    EXPECT_EQ(KeyOns(9), (std::vector<KeyOn>{{1, 0, 0}, {4, 2, 1}, {7, 2, 1}}));
    EXPECT_EQ(Player.OrderPos, 2);
}

TEST_F(SequencerTest, BreakOnTheLastOrderEntryGoesBackToTheStart) {
    ModuleBuilder b;
    b.flags = 1;
    b.orders = {1, 0};
    b.patterns[0] = {Line{0, {Fx(0, 0xD, 1)}}};
    b.patterns[1] = {Mark(0, 1, 0), Mark(1, 1, 1)};
    Start(b);
    KeyOns(64);
    EXPECT_EQ(Player.OrderPos, 1);
    EXPECT_EQ(KeyOns(3),
              (std::vector<KeyOn>{{67, 1, 1}}));  // the break at tick 65, Speed + 1 later
    EXPECT_EQ(Player.OrderPos, 0);
}

TEST_F(SequencerTest, NothingMovesWhileStopped) {
    ModuleBuilder b;
    b.flags = 4;
    b.patterns[0] = {Mark(0, 0, 0, {Fx(1, 1, 5)})};
    Start(b);
    RunInterrupts(2);
    StopModule();
    const auto countdown = Player.TickCountdown;
    ClearRecords();
    RunInterrupts(5);
    EXPECT_TRUE(opl_.empty());
    EXPECT_EQ(Player.TickCountdown, countdown);
}

}  // namespace
}  // namespace kovtest
