// Module start and stop: statuses, what each leaves unchanged, and the indexing of the header.
#include <gtest/gtest.h>

#include <cstring>

#include "module_builder.h"
#include "player/timer.h"
#include "sim_fixture.h"

namespace kovtest {
namespace {

// Fixture over the simulated machine that starts modules from memory the fixture owns and knows
// the chip writes every start must begin with.
class ModuleTest : public SimTest {
  protected:
    // The copy lives in memory_, not a local, so the pointer handed to StartModule stays valid
    // after Start returns; later interrupts read the module through it.
    std::uint8_t Start(const std::vector<std::uint8_t>& module) {
        memory_ = kov::ModuleMemory(module);
        return StartModule(memory_.data());
    }
    // The register writes a start begins with: each of the 214 registers 0x20 through 0xF5, with
    // 0x43 through 0x54 set to 0x3F and the rest to 0, then registers 0x01, 0x08 and 0xBD.
    std::vector<OplWriteRecord> ResetAndSetup() const {
        std::vector<OplWriteRecord> w;
        for (int r = 0x20; r <= 0xF5; ++r) {
            w.push_back({static_cast<std::uint8_t>(r),
                         static_cast<std::uint8_t>(r >= 0x43 && r <= 0x54 ? 0x3F : 0)});
        }
        w.push_back({0x01, 0x20});
        w.push_back({0x08, 0x00});
        w.push_back({0xBD, 0x00});
        return w;
    }
};

TEST_F(ModuleTest, BeforeInstallItReportsNoChipAndTouchesNothing) {
    // A byte copy of the whole player state, compared with memcmp afterwards so that any changed
    // field, not just the ones named, fails the test.
    const auto before = Player;
    EXPECT_EQ(Start(ModuleBuilder{}.Build()), StartNoOpl);
    EXPECT_TRUE(bus_.empty());
    EXPECT_EQ(std::memcmp(&before, &Player, sizeof Player), 0);
}

TEST_F(ModuleTest, AfterUninstallItReportsNotInstalled) {
    InstallPlayer();
    UninstallPlayer();
    // Drops the traffic of install and uninstall, so bus_ holds only what the refused start does.
    ClearRecords();
    const auto before = Player;
    EXPECT_EQ(Start(ModuleBuilder{}.Build()), StartNotInstalled);
    EXPECT_TRUE(bus_.empty());
    EXPECT_EQ(std::memcmp(&before, &Player, sizeof Player), 0);
}

// A default module gives exactly the reset-and-setup writes, nothing more, and leaves the player
// playing at speed 4 with the fast timer chosen and wanted.
TEST_F(ModuleTest, StartResetsTheChipThenWritesTheGlobalRegisters) {
    InstallPlayer();
    ClearRecords();
    EXPECT_EQ(Start(ModuleBuilder{}.Build()), StartStarted);
    EXPECT_EQ(opl_, ResetAndSetup());
    EXPECT_EQ(Player.Playing, 1);
    EXPECT_EQ(Player.Speed, 4);
    EXPECT_EQ(Player.TimerFast, 1);
    EXPECT_EQ(Player.FastTimerWanted, 1);
}

TEST_F(ModuleTest, RefusedModulesStopPlayButKeepPositionAndRate) {
    InstallPlayer();
    ModuleBuilder good;
    good.flags = 0x07;
    good.patterns[0] = {{5, {Ev(0, 1, 4)}}};
    ASSERT_EQ(Start(good.Build()), StartStarted);
    // Playing a few interrupts first moves position and countdown off their start values, so the
    // checks below can tell kept state from reset state.
    RunInterrupts(3);
    const auto before = Player;
    std::vector<std::uint8_t> keep = memory_;  // the playing module stays alive

    ModuleBuilder bad_signature;
    bad_signature.signature = "KOV-by VELNORA!!";
    ModuleBuilder bad_version;
    bad_version.version = 0x11;
    const std::pair<ModuleBuilder, std::uint8_t> cases[] = {{bad_signature, StartBadSignature},
                                                            {bad_version, StartBadVersion}};
    for (const auto& [builder, status] : cases) {
        ClearRecords();
        // Each refused module gets its own memory; ModuleBase still ends up pointing at it,
        // although Playing is cleared.
        std::vector<std::uint8_t> mem = kov::ModuleMemory(builder.Build());
        EXPECT_EQ(StartModule(mem.data()), status);
        EXPECT_EQ(opl_, ResetAndSetup());
        EXPECT_EQ(Player.Playing, 0);
        EXPECT_EQ(Player.ModuleBase, mem.data());
        EXPECT_EQ(Player.Speed, before.Speed);
        EXPECT_EQ(Player.PatternPtr, before.PatternPtr);
        EXPECT_EQ(Player.CurrentLine, before.CurrentLine);
        EXPECT_EQ(Player.TickCountdown, before.TickCountdown);
        EXPECT_EQ(Player.TimerFast, 1);
        // The timer divisor is still the one the good module's start programmed.
        EXPECT_EQ(machine_.pit().divisor(), 23861u);
        ClearRecords();
        // With Playing cleared, interrupts reach the chip with no writes at all.
        RunInterrupts(4);
        EXPECT_TRUE(opl_.empty());  // nothing plays
    }
}

TEST_F(ModuleTest, OnlyTheFirstFourSignatureBytesCount) {
    InstallPlayer();
    ModuleBuilder b;
    b.signature = "KOV ------------";
    EXPECT_EQ(Start(b.Build()), StartStarted);
}

TEST_F(ModuleTest, FlagsChooseSpeedRateAndDescription) {
    InstallPlayer();
    const Instrument rec{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case {
        std::uint8_t flags;
        std::optional<std::string> description;
        std::uint8_t speed;
        std::uint8_t fast;
        std::uint16_t instrument_offset;
    };
    // The instrument entry points one byte past the instrument number. With "a song" the list
    // starts after the 18 header bytes and 7 description bytes, so 18 + 7 + 1; with no description
    // it starts at 18, giving 19. Speed is the low five bits, and 0x44 clears the fast timer.
    const Case cases[] = {
        {0x04, "a song", 4, 1, 18 + 7 + 1},
        {0x44, std::nullopt, 4, 0, 19},
        {0x00, std::string(), 0, 1, 20},  // empty description: the list starts at 19
        {0x3F, std::nullopt, 31, 1, 19},  // bit 5 is not read
    };
    for (const auto& c : cases) {
        ModuleBuilder b;
        b.flags = c.flags;
        b.description = c.description;
        b.instruments = {{7, rec}};
        ASSERT_EQ(Start(b.Build()), StartStarted) << int(c.flags);
        EXPECT_EQ(Player.Speed, c.speed) << int(c.flags);
        EXPECT_EQ(Player.TimerFast, c.fast) << int(c.flags);
        EXPECT_EQ(Player.FastTimerWanted, c.fast) << int(c.flags);
        EXPECT_EQ(Player.InstrumentTable[7], c.instrument_offset) << int(c.flags);
        EXPECT_EQ(Player.OrderCount, 1);
        // The order list follows the single 11-byte record and 2 more bytes; one order entry makes
        // the pattern table start one byte later.
        EXPECT_EQ(Player.OrderListOffset, c.instrument_offset + 11 + 2);
        EXPECT_EQ(Player.PatternTableOffset, Player.OrderListOffset + 1);
    }
}

TEST_F(ModuleTest, InstrumentListIndexing) {
    InstallPlayer();
    ModuleBuilder b;
    const Instrument a{}, c{};
    // Entries are 12 bytes, a number then 11 record bytes, so entry k's record is at 18 + 12k + 1.
    // Number 3 appears at entries 0 and 2, and the later one wins.
    b.instruments = {{3, a}, {31, a}, {3, c}, {40, a}, {1, c}};
    ASSERT_EQ(Start(b.Build()), StartStarted);
    EXPECT_EQ(Player.InstrumentTable[3], 18 + 2 * 12 + 1);  // the later definition
    EXPECT_EQ(Player.InstrumentTable[31], 18 + 12 + 1);
    EXPECT_EQ(Player.InstrumentTable[1], 18 + 4 * 12 + 1);
    EXPECT_EQ(Player.InstrumentTable[2], 0);  // never defined
    // Number 40 has no table entry: passed over, nothing written beyond the table.
    for (int n : {0, 4, 30}) EXPECT_EQ(Player.InstrumentTable[n], 0) << n;
    EXPECT_EQ(Player.Speed, 4);
}

TEST_F(ModuleTest, PositionStartsAtTheFirstOrderEntry) {
    InstallPlayer();
    ModuleBuilder b;
    b.orders = {2, 0, 0x80};
    b.patterns[2] = {{0, {Ev(0, 1, 4)}}};
    ASSERT_EQ(Start(b.Build()), StartStarted);
    // Pattern 2 is the only pattern with records, so its records open the pattern data right after
    // the 64-byte pattern table.
    EXPECT_EQ(Player.PatternPtr, b.TableOffset() + 64);
    EXPECT_EQ(Player.OrderPos, 0);
    EXPECT_EQ(Player.CurrentLine, 0);
    EXPECT_EQ(Player.TickCountdown, 0);

    ModuleBuilder empty_first;
    empty_first.orders = {1, 2};
    empty_first.patterns[2] = {{0, {Ev(0, 1, 4)}}};
    ASSERT_EQ(Start(empty_first.Build()), StartStarted);
    // A first order naming a pattern without records leaves the pattern pointer 0.
    EXPECT_EQ(Player.PatternPtr, 0);
}

TEST_F(ModuleTest, TwoFiftyHertzModulesProgramTheTimerOnce) {
    InstallPlayer();
    ClearRecords();
    ASSERT_EQ(Start(ModuleBuilder{}.Build()), StartStarted);
    ASSERT_EQ(Start(ModuleBuilder{}.Build()), StartStarted);
    int timer_writes = 0;
    // Port 0x43 is the PIT's command port: the second start at the same rate writes no timer
    // command.
    for (const auto& [port, value] : PortWrites()) timer_writes += port == 0x43;
    EXPECT_EQ(timer_writes, 1);
}

TEST_F(ModuleTest, StopModuleOnlyClearsPlayingAndResets) {
    InstallPlayer();
    ASSERT_EQ(Start(ModuleBuilder{}.Build()), StartStarted);
    auto expected = Player;
    expected.Playing = 0;
    ClearRecords();
    StopModule();
    StopModule();
    // Each stop does a full 214-register reset, even when already stopped, and changes no player
    // field but Playing.
    EXPECT_EQ(opl_.size(), 2 * 214u);
    EXPECT_EQ(std::memcmp(&expected, &Player, sizeof Player), 0);
}

}  // namespace
}  // namespace kovtest
