// A module whose every tick outlasts the timer's period: the simulated PC must stop, as a fault,
// instead of running the interrupt forever (a real PC hangs: the foreground never runs again).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/session/module_memory.h"
#include "fixture_file.h"
#include "format/module_check.h"
#include "platform/sim/machine.h"
#include "player/player.h"
#include "player/state.h"

namespace kovtest {
namespace {

struct PlayRun {
    sim::Ticks started = 0;
    std::uint64_t ticks = 0;
};

// Starts the module past the structural check, then idles until `ticks` interrupts have been taken.
void Play(const std::vector<std::uint8_t>& bytes, std::uint64_t ticks, sim::Machine& machine,
          PlayRun& run) {
    sim::MachineScope scope(machine);
    Player = PlayerState{};
    const auto memory = kov::ModuleMemory(bytes);
    InstallPlayer();
    ASSERT_EQ(StartModule(memory.data()), StartStarted);
    run.started = machine.now();
    while (machine.irq_count(0) < ticks) machine.IdleUntilInterrupt();
    run.ticks = machine.irq_count(0);
}

TEST(InterruptStorm, ATickLongerThanThePeriodIsAMachineFaultAfterOneSecond) {
    sim::Machine machine;
    PlayRun run;
    try {
        Play(FixtureBytes("storm46.kov"), 1'000'000, machine, run);
        FAIL() << "the foreground kept running";
    } catch (const sim::InterruptStorm& e) {
        EXPECT_NE(std::string(e.what()).find("IRQ0"), std::string::npos) << e.what();
    }
    // Found within a second and a tick of machine time: about 50 ticks of 20.2 ms.
    EXPECT_LE(machine.now(), sim::MillisecondsToTicks(80 + 1000 + 50));
    EXPECT_GE(machine.irq_count(0), 45u);
    EXPECT_LE(machine.irq_count(0), 55u);
}

// 675 writes a tick, 19.8 ms of every 20 ms: the PC does not hang, but the program gets 1 % of
// the processor, too little to follow the display or the keyboard. That is starvation too.
TEST(InterruptStorm, ATickJustInsideThePeriodStarvesTheForeground) {
    sim::Machine machine;
    PlayRun run;
    try {
        Play(FixtureBytes("storm45.kov"), 1'000'000, machine, run);
        FAIL() << "the foreground was not found starved";
    } catch (const sim::InterruptStorm& e) {
        // The first second holds the start (80 ms of the chip's detection) as well.
        const std::string what = e.what();
        const std::size_t at = what.find("leaving the program ");
        ASSERT_NE(at, std::string::npos) << what;
        EXPECT_LT(std::stoi(what.substr(at + 20)), 25) << what;
    }
    EXPECT_LE(machine.now(), sim::MillisecondsToTicks(80 + 1000 + 50));
}

// The heaviest tick the structural check lets through leaves the program more than half of the
// processor, on this machine as on the slowest PC.
TEST(InterruptStorm, ATickAtTheChecksLimitLetsTheForegroundRun) {
    const auto bytes = FixtureBytes("heavy14.kov");
    ASSERT_EQ(kov::CheckModule(bytes), std::nullopt);
    sim::Machine machine;
    PlayRun run;
    Play(bytes, 500, machine, run);  // ten seconds of ticks of 210 writes
    EXPECT_EQ(run.ticks, 500u);
}

// The observer sees the interrupt before it is taken and may end the run there: a limit counted
// where the interrupt happens holds even while the foreground is starved.
TEST(InterruptStorm, AnObserverCanStopTheRunBeforeTheNextTick) {
    sim::Machine machine;
    std::uint64_t seen = 0;
    struct Stop {};
    machine.set_irq_observer([&](int irq) {
        if (irq == 0 && ++seen == 3) throw Stop{};
    });
    PlayRun run;
    EXPECT_THROW(Play(FixtureBytes("storm46.kov"), 1'000'000, machine, run), Stop);
    EXPECT_EQ(machine.irq_count(0), 2u);
}

}  // namespace
}  // namespace kovtest
