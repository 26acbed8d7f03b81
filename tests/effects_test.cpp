// Notes and effects: what one channel entry writes, and how slides move tick by tick.
#include "player/effects.h"

#include <gtest/gtest.h>

#include "module_builder.h"
#include "player/opl.h"
#include "sim_fixture.h"

namespace kovtest {
namespace {

using Writes = std::vector<OplWriteRecord>;

// Instrument record bytes: 0/1 0x20 carrier/modulator, 2/3 0x40, 4/5 0x60, 6/7 0x80, 8 0xC0,
// 9/10 0xE0 carrier/modulator.
const Instrument Piano{0x01, 0x11, 0x4F, 0x00, 0xF1, 0xD2, 0x53, 0x74, 0x06, 0x02, 0x01};

class EffectsTest : public SimTest {
  protected:
    // Starts a module whose pattern 0 has `lines`; Speed `speed`.
    void Play(std::vector<Line> lines, std::uint8_t speed = 4) {
        ModuleBuilder b;
        b.flags = speed;
        b.instruments = {{1, Piano}, {20, Piano}};
        b.patterns[0] = std::move(lines);
        ASSERT_EQ(InstallAndStart(b.Build()), StartStarted);
    }
};

TEST_F(EffectsTest, NoteWithInstrumentKeysOffLoadsAndKeysOn) {
    Player.Channels[4].KeyBlockShadow = 0x35;
    Play({{0, {Ev(4, 9, 4, 20)}}});  // instrument 20 needs bit 7 of the note byte
    const auto ticks = TickWrites(1);
    // Channel 4: modulator registers at 0x29, carrier at 0x2C.
    const Writes expected{
        {0xB4, 0x15},                                            // key off: only bit 5 cleared
        {0x29, 0x11}, {0x2C, 0x01}, {0x49, 0x00}, {0x4C, 0x4F},  // instrument, in record order
        {0x69, 0xD2}, {0x6C, 0xF1}, {0x89, 0x74}, {0x8C, 0x53},
        {0xE9, 0x01}, {0xEC, 0x02}, {0xC4, 0x06}, {0x4C, 0x4F},  // volume refresh
        {0xA4, 0x41}, {0xB4, 0x32},                              // A in block 4: F 0x241
    };
    EXPECT_EQ(ticks[0], expected);
    EXPECT_EQ(Player.Channels[4].VolumeShadow, 0x4F);
    EXPECT_EQ(GetChannelPitch(4), 4 * 344 + 0x241 - 342);
}

TEST_F(EffectsTest, NoteWithoutInstrumentKeepsTheChannelsVolume) {
    Player.Channels[0].VolumeShadow = 0x4A;
    Play({{0, {Ev(0, 12, 2, 0, 0xC, 40)}}});
    EXPECT_EQ(TickWrites(1)[0], (Writes{{0xB0, 0x00},
                                        {0x43, 0x4A},
                                        {0xA0, 0xAE},
                                        {0xB0, 0x2A},
                                        {0x43, 0x40 | (63 - 40)}}));  // set volume acts last
}

TEST_F(EffectsTest, KeyOffNoteLoadsTheInstrumentAndStaysOff) {
    Player.Channels[1].KeyBlockShadow = 0x2E;
    Play({{0, {Ev(1, 15, 0, 1, 0xC, 200)}}});
    const auto w = TickWrites(1)[0];
    ASSERT_EQ(w.size(), 1 + 11 + 1u);
    EXPECT_EQ(w[0], (OplWriteRecord{0xB1, 0x0E}));
    EXPECT_EQ(w[12], (OplWriteRecord{0x44, 0x40}));  // set volume 200 counts as 63
    EXPECT_EQ(Player.Channels[1].KeyBlockShadow, 0x0E);
}

TEST_F(EffectsTest, NoteByteZeroAppliesOnlyTheEffect) {
    Play({{0, {Entry{2, 0x00, 0x1C, 0}}}});  // instrument bits 1, set volume 0
    EXPECT_EQ(TickWrites(1)[0], (Writes{{0x45, 0x3F}}));
}

TEST_F(EffectsTest, UndefinedInstrumentLoadsNothing) {
    Play({{0, {Ev(3, 1, 3, 9)}}});
    EXPECT_EQ(TickWrites(1)[0], (Writes{{0xB3, 0x00}, {0x4B, 0x00}, {0xA3, 0x6B}, {0xB3, 0x2D}}));
}

TEST_F(EffectsTest, UnusedNoteNumbersPlayAsKeyOff) {
    Player.Channels[0].KeyBlockShadow = 0x31;
    Play({{0, {Ev(0, 13, 4, 1), Ev(1, 14, 4), Entry{2, 0x30, 0x00}}}});
    const auto w = TickWrites(1)[0];
    ASSERT_EQ(w.size(), 1 + 11 + 1 + 1u);
    EXPECT_EQ(w[0], (OplWriteRecord{0xB0, 0x11}));
    EXPECT_EQ(w[12], (OplWriteRecord{0xB1, 0x00}));
    EXPECT_EQ(w[13], (OplWriteRecord{0xB2, 0x00}));
}

TEST_F(EffectsTest, EntriesForChannelsAboveEightArePassedOver) {
    Play({{0, {Ev(9, 1, 4), Entry{0x7F, 0x11, 0x0D, 0}, Ev(0, 1, 4)}}});
    const auto w = TickWrites(2);
    EXPECT_EQ(w[0], (Writes{{0xB0, 0x00}, {0x43, 0x00}, {0xA0, 0x6B}, {0xB0, 0x31}}));
    EXPECT_EQ(Player.CurrentLine, 1);  // the pattern break on "channel 127" was not taken
}

TEST_F(EffectsTest, PitchSlidesMoveEveryTickOfTheirLineOnly) {
    // Line 0: note, slide up 10. Line 1: slide down 0xFE (= up 2). Line 2: nothing.
    Play({{0, {Ev(5, 1, 0, 0, 1, 10)}}, {1, {Fx(5, 2, 0xFE)}}}, 2);
    RunInterrupts(1);
    const std::uint16_t start = 0x16B - 342;
    EXPECT_EQ(GetChannelPitch(5), start + 10);
    RunInterrupts(1);
    EXPECT_EQ(GetChannelPitch(5), start + 20);
    RunInterrupts(2);
    EXPECT_EQ(GetChannelPitch(5), start + 24);
    ClearRecords();
    RunInterrupts(2);
    EXPECT_TRUE(opl_.empty());
}

TEST_F(EffectsTest, PitchSlideDownWrapsBelowZero) {
    Play({{0, {Ev(0, 1, 0, 0, 2, 100)}}}, 4);  // pitch 21, slide -100
    const auto w = TickWrites(1)[0];
    // 21 - 100 = 65,457: quotient 190 (760 & 0xFF = 0xF8 over bits 7-2), F-number 342 + 97 = 0x1B7.
    EXPECT_EQ(w[w.size() - 2], (OplWriteRecord{0xB0, 0xF9}));
    EXPECT_EQ(w.back(), (OplWriteRecord{0xA0, (342 + 97) & 0xFF}));
}

TEST_F(EffectsTest, VolumeSlideEncoding) {
    const std::pair<std::uint8_t, int> cases[] = {{0, 0},      {1, 1},     {49, 49},
                                                  {50, 0},     {51, -1},   {177, -127},
                                                  {178, -128}, {179, 127}, {255, 51}};
    for (const auto& [p, slide] : cases) {
        PlayEvent(6, 0, 0x0A, p);
        EXPECT_EQ(Player.Channels[6].VolumeSlide, slide) << int(p);
        Player.Channels[6].TonePortaActive = 0;
        PlayEvent(6, 0, 0x05, p);
        EXPECT_EQ(Player.Channels[6].VolumeSlide, slide) << int(p);
        EXPECT_EQ(Player.Channels[6].TonePortaActive, 1);
    }
}

TEST_F(EffectsTest, VolumeSlidesStopAtTheirBoundsAndStillWrite) {
    Play({{0, {Fx(0, 0xC, 2), Fx(1, 0xC, 60)}}, {1, {Fx(0, 0xA, 1), Fx(1, 0xA, 178)}}}, 3);
    RunInterrupts(3);
    // Channel 0 from volume 2, quieter by 1: 1, 0, 0. Channel 1 from 60, louder by 128: 63 at once.
    EXPECT_EQ(TickWrites(3), (std::vector<Writes>{{{0x43, 0x3E}, {0x44, 0x00}},
                                                  {{0x43, 0x3F}, {0x44, 0x00}},
                                                  {{0x43, 0x3F}, {0x44, 0x00}}}));
}

TEST_F(EffectsTest, TonePortamentoArrivesExactlyAndSetsPitchEveryTick) {
    // Line 0: note C# block 0 (pitch 21). Line 1: porta towards A block 0 (pitch 235), speed 100.
    Play({{0, {Ev(0, 1, 0)}}, {1, {Ev(0, 9, 0, 5, 3, 100)}}}, 4);
    RunInterrupts(4);
    ClearRecords();
    const auto w = TickWrites(4);
    EXPECT_EQ(w[0].size(), 2u);  // no key off, no instrument: only the pitch
    EXPECT_EQ(GetChannelPitch(0), 235);
    EXPECT_EQ(Player.Channels[0].TonePortaActive, 0);
    EXPECT_EQ(Player.Channels[0].TonePortaTarget, 235);
    EXPECT_EQ(Player.Channels[0].TonePortaSpeed, 100);
    EXPECT_EQ(w[1].size(), 2u);  // 121 -> 221 -> 235 (arrival)
    EXPECT_EQ(w[2].size(), 2u);
    EXPECT_TRUE(w[3].empty());
}

TEST_F(EffectsTest, TonePortamentoWithUnusedNoteDoesNothing) {
    Player.Channels[0].TonePortaTarget = 500;
    Play({{0, {Ev(0, 13, 0, 0, 3, 9)}}});
    EXPECT_TRUE(TickWrites(1)[0].empty());
    EXPECT_EQ(Player.Channels[0].TonePortaActive, 0);
    EXPECT_EQ(Player.Channels[0].TonePortaSpeed, 0);
}

TEST_F(EffectsTest, TonePortamentoWithANegativeSpeedWrapsAndLands) {
    // Pitch 21 towards 235 with speed -128: 21 -> 65,429 (past the target by unsigned compare).
    Player.Channels[0].TonePortaTarget = 235;
    Play({{0, {Ev(0, 1, 0)}}, {1, {Fx(0, 3, 0x80)}}}, 4);
    RunInterrupts(5);
    EXPECT_EQ(GetChannelPitch(0), 235);
    EXPECT_EQ(Player.Channels[0].TonePortaActive, 0);
}

TEST_F(EffectsTest, PortamentoWithVolumeSlideKeysTheNoteOnThenSlides) {
    Player.Channels[0].TonePortaTarget = 300;
    Player.Channels[0].TonePortaSpeed = 50;
    Play({{0, {Ev(0, 1, 0, 0, 5, 2)}}}, 4);
    const auto w = TickWrites(1)[0];
    // key off, refresh, A0, B0, then the tick: volume slide, then the portamento's pitch.
    ASSERT_EQ(w.size(), 4 + 1 + 2u);
    EXPECT_EQ(w[3], (OplWriteRecord{0xB0, 0x21}));
    EXPECT_EQ(w[4], (OplWriteRecord{0x43, 0x02}));  // 63 - 2
    EXPECT_EQ(GetChannelPitch(0), 21 + 50);
}

TEST_F(EffectsTest, SetSpeedAndPatternBreakParameters) {
    EXPECT_EQ(PlayEvent(0, 0, 0x0F, 0), NoPatternBreak);
    EXPECT_EQ(Player.Speed, 0);
    EXPECT_EQ(PlayEvent(0, 0, 0x0F, 255), NoPatternBreak);
    EXPECT_EQ(Player.Speed, 255);
    EXPECT_EQ(PlayEvent(0, 0, 0x0D, 63), 63);
    EXPECT_EQ(PlayEvent(0, 0, 0x0D, 0), 0);
    EXPECT_EQ(PlayEvent(0, 0, 0x0D, 64), NoPatternBreak);
    EXPECT_EQ(PlayEvent(0, 0, 0x0D, 255), NoPatternBreak);
}

}  // namespace
}  // namespace kovtest
