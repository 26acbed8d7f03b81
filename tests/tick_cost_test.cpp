// The structural check's count of a line tick's OPL2 writes against the player itself, and the
// refusal of modules whose ticks would outlast the timer's period.
#include "format/tick_cost.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>

#include "app/session/module_memory.h"
#include "format/module_check.h"
#include "module_builder.h"
#include "platform/sim/machine.h"
#include "player/player.h"
#include "player/state.h"

namespace kovtest {
namespace {

// The OPL2 writes of the first tick after the start, which reads line 0.
std::size_t FirstTickWrites(const std::vector<std::uint8_t>& module) {
    sim::Machine machine;
    sim::MachineScope scope(machine);
    Player = PlayerState{};
    std::size_t writes = 0;
    InstallPlayer();
    const auto memory = kov::ModuleMemory(module);
    EXPECT_EQ(StartModule(memory.data()), StartStarted);
    machine.opl2().set_listener([&writes](sim::Ticks, std::uint8_t, std::uint8_t) { ++writes; });
    machine.IdleUntilInterrupt();
    return writes;
}

// Random single-line modules: any channel byte (also 9..11), any note byte, any effect and
// parameter (pattern breaks among them), instruments defined or not. The count must equal the
// writes of the first tick, which reads the line.
TEST(TickCost, CountEqualsThePlayersWritesOnRandomLines) {
    std::mt19937 rng(20261212);
    auto byte = [&rng] { return static_cast<std::uint8_t>(rng() & 0xFF); };
    for (int trial = 0; trial < 400; ++trial) {
        ModuleBuilder b;
        std::bitset<32> defined;
        for (std::uint8_t n = 1; n <= 31; ++n) {
            if (rng() % 3 == 0) {
                b.instruments.push_back({n, Instrument{}});
                defined[n] = true;
            }
        }
        std::vector<Entry> entries;
        const int count = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t channel = static_cast<std::uint8_t>(rng() % 12);
            const std::uint8_t note_byte = rng() % 4 == 0 ? 0 : byte();
            const std::uint8_t effect = static_cast<std::uint8_t>(rng() % 16);
            const std::uint8_t param =
                rng() % 4 == 0 ? static_cast<std::uint8_t>(rng() % 2 ? 0 : 50) : byte();
            entries.push_back(Entry{channel, note_byte,
                                    static_cast<std::uint8_t>((byte() & 0xF0) | effect), param});
        }
        b.patterns[0] = {{0, entries}};
        const auto module = b.Build();
        EXPECT_EQ(kov::LineTickWrites(module, b.TableOffset() + 64, defined),
                  FirstTickWrites(module))
            << "trial " << trial;
    }
}

// One line played at every tick (speed 0 and a break to the line itself), N entries of note and
// instrument: 15 writes each, about 0.69 ms on the slowest PC. 14 of them fit into half the 50 Hz
// period; 15 do not.
ModuleBuilder EveryTick(int entries, std::uint8_t flags) {
    ModuleBuilder b;
    b.flags = flags;
    b.instruments = {{1, Instrument{}}};
    std::vector<Entry> line;
    for (int i = 0; i < entries; ++i) {
        const auto channel = static_cast<std::uint8_t>(i % 9);
        line.push_back(i + 1 == entries ? Ev(channel, 1, 4, 1, 0xD, 0) : Ev(channel, 1, 4, 1));
    }
    b.patterns[0] = {{0, line}};
    return b;
}

// A line of `passed` entries for channel 9, which the player reads and passes over without a
// write, then a break back to itself.
ModuleBuilder PassedOver(int passed) {
    ModuleBuilder b;
    b.flags = 0x01;
    std::vector<Entry> line(static_cast<std::size_t>(passed), Entry{9, 0, 0});
    line.push_back(Fx(0, 0xD, 0));
    b.patterns[0] = {{0, line}};
    return b;
}

// Pattern 0 breaks to line 63 of pattern 1, whose search passes over `records` records of
// `entries` entries each (lines 0, 1, ...) before it finds line 63.
ModuleBuilder LongSearch(int records, int entries) {
    ModuleBuilder b;
    b.flags = 0x01;
    b.orders = {0, 1};
    b.patterns[0] = {{0, {Fx(0, 0xD, 63)}}};
    std::vector<Line> lines;
    for (int r = 0; r < records; ++r) {
        lines.push_back(
            Line{static_cast<std::uint8_t>(r % 63),
                 std::vector<Entry>(static_cast<std::size_t>(entries), Entry{9, 0, 0})});
    }
    lines.push_back(Line{63, {Entry{0, 0, 0}}});
    b.patterns[1] = lines;
    return b;
}

TEST(TickCost, RefusesATickLongerThanHalfTheTimersPeriodOnTheSlowestPc) {
    struct Case {
        const char* name;
        ModuleBuilder module;
        bool refused;
        const char* says;  // in the refusal
    };
    const Case cases[] = {
        {"14 loaded notes at 50 Hz", EveryTick(14, 0x00), false, ""},
        {"15 loaded notes at 50 Hz", EveryTick(15, 0x00), true,
         "pattern 0, line 0: its tick takes 10.6 ms on a 16 MHz 386SX (225 OPL2 writes, 15 channel "
         "entries read), more than the 10.0 ms (half the timer's period)"},
        // At the normal 18.2 Hz the period is 2.7 times as long.
        {"39 loaded notes at 18.2 Hz", EveryTick(39, 0x40), false, ""},
        {"40 loaded notes at 18.2 Hz", EveryTick(40, 0x40), true, "more than the 27.5 ms"},
        // Entries passed over make no write, but the processor reads every one of them.
        {"900 entries passed over", PassedOver(900), false, ""},
        {"13,800 entries passed over", PassedOver(13800), true, "0 OPL2 writes, 13,801 channel"},
        // A break's search through the next pattern is part of the breaking line's tick.
        {"a search past 100 records", LongSearch(100, 4), false, ""},
        {"a search past 1,000 records", LongSearch(1000, 4), true,
         "a pattern break's search passing over 1,000 line records with 4,000 entries"},
    };
    for (const Case& c : cases) {
        const auto bytes = c.module.Build();
        const auto fault = kov::CheckModule(bytes);
        EXPECT_EQ(fault.has_value(), c.refused) << c.name << ": " << (fault ? fault->what : "");
        if (fault && c.refused) {
            EXPECT_NE(fault->what.find(c.says), std::string::npos) << c.name << ": " << fault->what;
        }
    }
    // The refusal names the record of the line.
    const auto b = EveryTick(15, 0x00);
    EXPECT_EQ(kov::CheckModule(b.Build())->offset, b.TableOffset() + 64);
}

// The modules of the first report of a frozen PC: 42 loaded notes a line at speed 1 (681 writes a
// tick, which the old write count let through), and 13,800 entries passed over with a break back
// to the same line (no write at all).
TEST(TickCost, TheModulesThatFrozeAPcAreRefused) {
    ModuleBuilder heavy = EveryTick(42, 0x01);
    EXPECT_TRUE(kov::CheckModule(heavy.Build()).has_value());
    EXPECT_TRUE(kov::CheckModule(PassedOver(13800).Build()).has_value());
}

// The search that a break makes is the search in the pattern that follows at that order position:
// the same break is heavy before one pattern and light before another.
TEST(TickCost, ABreaksSearchIsWeighedInThePatternsThatCanFollow) {
    ModuleBuilder b = LongSearch(1000, 4);
    b.orders = {0, 2, 1};  // pattern 0 is followed by pattern 2 (empty); 1 only follows 2
    b.patterns[2] = {{0, {Fx(0, 0xD, 0)}}};
    EXPECT_EQ(kov::CheckModule(b.Build()), std::nullopt);
    b.orders = {0, 2, 0, 1};  // now pattern 0 is also followed by pattern 1
    EXPECT_TRUE(kov::CheckModule(b.Build()).has_value());
    // A jump on the way there counts as well.
    b.orders = {0, 0x83, 2, 1};
    EXPECT_TRUE(kov::CheckModule(b.Build()).has_value());
}

}  // namespace
}  // namespace kovtest
