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
// instrument: 15 writes each. 45 of them fit into the 50 Hz period; 46 do not.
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

TEST(TickCost, RefusesATickLongerThanTheTimersPeriod) {
    EXPECT_EQ(kov::MaxTickWrites(false), 681u);
    EXPECT_EQ(kov::CheckModule(EveryTick(45, 0x00).Build()), std::nullopt);
    const auto b = EveryTick(46, 0x00);
    const auto fault = kov::CheckModule(b.Build());
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->offset, b.TableOffset() + 64);
    EXPECT_NE(
        fault->what.find("pattern 0, line 0: its tick makes 690 OPL2 writes, more than the 681"),
        std::string::npos)
        << fault->what;
    // At the normal 18.2 Hz the period is 2.7 times as long.
    EXPECT_EQ(kov::CheckModule(EveryTick(46, 0x40).Build()), std::nullopt);
    EXPECT_TRUE(kov::CheckModule(EveryTick(130, 0x40).Build()).has_value());
}

}  // namespace
}  // namespace kovtest
