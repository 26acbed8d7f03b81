// The timer service: installing, the interrupt handler's decisions, the rate, and the program end.
#include "player/timer.h"

#include <gtest/gtest.h>

#include "module_builder.h"
#include "platform/platform.h"
#include "sim_fixture.h"

namespace kovtest {
namespace {

// Each test gets a fresh simulated machine from SimTest, with the bus, port and OPL records that
// the helpers below read.
class TimerTest : public SimTest {
  protected:
    // A module that plays silence: one empty pattern. flags 0x04 = 50 Hz, 0x44 = normal rate.
    static std::vector<std::uint8_t> Silence(std::uint8_t flags) {
        // With no patterns added, the module plays silence. Only the flags byte differs between
        // the callers.
        ModuleBuilder b;
        b.flags = flags;
        return b.Build();
    }

    // For each of the next `n` interrupts: did it reach the BIOS handler (the time of day moved)?
    std::vector<bool> ChainPattern(int n) {
        // Reads the BIOS time of day before and after each interrupt. Any change means the
        // interrupt was passed on to the BIOS handler.
        std::vector<bool> chained;
        for (int i = 0; i < n; ++i) {
            const auto before = machine_.bios().time_of_day(machine_);
            machine_.IdleUntilInterrupt();
            chained.push_back(machine_.bios().time_of_day(machine_) != before);
        }
        return chained;
    }

    // End-of-interrupt writes, the player's and the BIOS's: one per interrupt is right.
    int CountEois() const {
        // An OUT of 0x20 to port 0x20 is the 8259's non-specific end-of-interrupt. Counting it
        // across both handlers shows that no interrupt is acknowledged twice or left
        // unacknowledged.
        int n = 0;
        for (const auto& e : bus_)
            n += e.kind == sim::BusEvent::Out && e.address == 0x20 && e.value == 0x20;
        return n;
    }
};

// Global, as a plain function pointer hook cannot capture state.
int g_previous_hook_runs = 0;
void PreviousHook() {
    ++g_previous_hook_runs;
    // Checks that the player's own exit hook had already uninstalled before passing control on
    // down the chain.
    EXPECT_EQ(Player.Installed, 0);  // the player's hook ran first
}

TEST_F(TimerTest, InstallHooksTheTimerAndHeadsTheExitChain) {
    // A previous hook is set first, so the install has something to save and chain to.
    SetExitHook(PreviousHook);
    InstallPlayer();
    EXPECT_EQ(Player.Installed, 1);
    EXPECT_EQ(Player.OplPresent, 1);
    EXPECT_EQ(Player.TimerFast, 0);
    EXPECT_EQ(Player.OldTimerVector, sim::Bios::TimerHandler);
    EXPECT_EQ(Player.SavedExitHook, &PreviousHook);
    EXPECT_EQ(GetExitHook(), &PlayerExitHook);
    // Vector 0x08 now points at the player's handler, and the BIOS handler is kept in
    // OldTimerVector for chaining.
    EXPECT_EQ(GetInterruptVector(0x08), InterruptEntry(TimerInterrupt));

    // The only memory writes of the install are the two words of vector 0x08's table entry: offset
    // at 0x20, segment at 0x22.
    std::vector<sim::BusEvent> vector_writes;
    for (const auto& e : bus_) {
        if (e.kind == sim::BusEvent::MemWrite) vector_writes.push_back(e);
    }
    ASSERT_EQ(vector_writes.size(), 2u);
    EXPECT_EQ(vector_writes[0].address, 0x20u);  // offset word first
    EXPECT_EQ(vector_writes[1].address, 0x22u);
    EXPECT_FALSE(vector_writes[0].interrupt_flag);
    EXPECT_FALSE(vector_writes[1].interrupt_flag);
    // Interrupts are enabled again once the vector is in place.
    EXPECT_TRUE(machine_.interrupt_flag());
}

TEST_F(TimerTest, SecondInstallChangesNothing) {
    InstallPlayer();
    // The records are cleared, so any bus activity seen after this comes from the second call
    // only.
    ClearRecords();
    InstallPlayer();
    EXPECT_TRUE(bus_.empty());
    // Still the BIOS handler, so the second call did not save the vector that the player already
    // holds.
    EXPECT_EQ(Player.OldTimerVector, sim::Bios::TimerHandler);
    EXPECT_EQ(GetExitHook(), &PlayerExitHook);
}

TEST(TimerNoOpl, InstallWithoutAChipStillHooks) {
    sim::Machine m(sim::MachineOptions{.opl_present = false});
    sim::MachineScope scope(m);
    Player = PlayerState{};
    // Even without a chip, the install hooks the timer and the exit chain. StartModule then
    // refuses the module with StartNoOpl.
    InstallPlayer();
    EXPECT_EQ(Player.OplPresent, 0);
    EXPECT_EQ(Player.Installed, 1);
    EXPECT_EQ(GetInterruptVector(0x08), InterruptEntry(TimerInterrupt));
    EXPECT_EQ(GetExitHook(), &PlayerExitHook);
    std::vector<std::uint8_t> module = ModuleBuilder{}.Build();
    EXPECT_EQ(StartModule(module.data()), StartNoOpl);
}

TEST_F(TimerTest, BeforeAnyModuleEveryInterruptGoesOnToTheBios) {
    InstallPlayer();
    ClearRecords();
    const auto chained = ChainPattern(10);
    EXPECT_EQ(chained, std::vector<bool>(10, true));
    EXPECT_EQ(CountEois(), 10);
    // A divisor of 65536 is the timer's normal 18.2 Hz rate, so each interrupt is one BIOS tick
    // and is chained.
    EXPECT_EQ(machine_.pit().divisor(), 65536u);
}

// The mode byte 0x36 goes to port 0x43, then the divisor 23861 = 0x5D35 to port 0x40, low byte
// first. Setting a rate zeroes the chain accumulator.
TEST_F(TimerTest, SetTimerRateProgramsCounterZero) {
    Player.ChainAccumulator = 1234;
    // The three port writes are framed by disabled interrupts, so no interrupt can fall between
    // the two divisor bytes.
    DisableInterrupts();
    SetTimerRate(50);
    EnableInterrupts();
    EXPECT_EQ(PortWrites(), (std::vector<std::pair<std::uint16_t, std::uint8_t>>{
                                {0x43, 0x36}, {0x40, 0x35}, {0x40, 0x5D}}));
    EXPECT_EQ(Player.TimerDivisor, 23861);
    EXPECT_EQ(Player.ChainAccumulator, 0);
    EXPECT_EQ(machine_.pit().divisor(), 23861u);

    ClearRecords();
    Player.ChainAccumulator = 999;
    // Writing 0 and 0 gives the timer's full count of 65536. TimerDivisor and the accumulator are
    // left as they were.
    ResetTimerRate();
    EXPECT_EQ(PortWrites(), (std::vector<std::pair<std::uint16_t, std::uint8_t>>{
                                {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}}));
    EXPECT_EQ(Player.TimerDivisor, 23861);
    EXPECT_EQ(Player.ChainAccumulator, 999);
    EXPECT_EQ(machine_.pit().divisor(), 65536u);
}

// Each interrupt adds 23861 to a 16-bit accumulator and chains to the BIOS when the sum wraps.
// Trace: 23861, 47722, then 71583 wraps to 6047 on interrupt 3. 29908, 53769, then 77630 wraps on
// interrupt 6, and so on to 22.
TEST_F(TimerTest, AtFiftyHertzTheBiosGetsEveryInterruptThatWrapsTheAccumulator) {
    ASSERT_EQ(InstallAndStart(Silence(0x04)), StartStarted);
    EXPECT_EQ(machine_.pit().divisor(), 23861u);
    ClearRecords();
    const auto chained = ChainPattern(22);
    std::vector<int> chained_at;
    for (int i = 0; i < 22; ++i) {
        if (chained[i]) chained_at.push_back(i + 1);
    }
    EXPECT_EQ(chained_at, (std::vector<int>{3, 6, 9, 11, 14, 17, 20, 22}));
    // Interrupts that are not chained still get exactly one end-of-interrupt each.
    EXPECT_EQ(CountEois(), 22);
}

TEST_F(TimerTest, TimeOfDayKeepsItsAverageRateAtFiftyHertz) {
    ASSERT_EQ(InstallAndStart(Silence(0x04)), StartStarted);
    const auto before = machine_.bios().time_of_day(machine_);
    // 4096 interrupts give 4096 * 23861 / 65536 = 1491.3, so 1491 BIOS ticks.
    RunInterrupts(65536 / 16);
    // 4,096 interrupts of 23,861 input clocks: floor(4096 * 23861 / 65536) BIOS ticks.
    EXPECT_EQ(machine_.bios().time_of_day(machine_) - before, 4096u * 23861u / 65536u);
}

TEST_F(TimerTest, AccumulatorWrapBoundary) {
    ASSERT_EQ(InstallAndStart(Silence(0x04)), StartStarted);
    // 41675 + 23861 is exactly 65536, which wraps to 0 and chains. One less gives 65535 and does
    // not.
    const std::pair<std::uint16_t, bool> cases[] = {{41675, true}, {41674, false}};
    for (const auto& [acc, wraps] : cases) {
        Player.ChainAccumulator = acc;
        EXPECT_EQ(ChainPattern(1), std::vector<bool>{wraps}) << acc;
        // The accumulator keeps the sum modulo 65536.
        EXPECT_EQ(Player.ChainAccumulator, static_cast<std::uint16_t>(acc + 23861));
    }
}

TEST_F(TimerTest, NormalRateModuleChainsEveryInterrupt) {
    ASSERT_EQ(InstallAndStart(Silence(0x04)), StartStarted);
    ASSERT_EQ(StartModule(memory_.data()), StartStarted);
    auto normal = Silence(0x44);
    std::vector<std::uint8_t> mem = kov::ModuleMemory(normal);
    // Starting a normal-rate module (flag 0x40) over a running 50 Hz one drops the fast timer. The
    // divisor returns to 65536, and every interrupt is chained again.
    ASSERT_EQ(StartModule(mem.data()), StartStarted);
    EXPECT_EQ(Player.TimerFast, 0);
    EXPECT_EQ(Player.FastTimerWanted, 0);
    EXPECT_EQ(machine_.pit().divisor(), 65536u);
    ClearRecords();
    EXPECT_EQ(ChainPattern(5), std::vector<bool>(5, true));
    EXPECT_EQ(CountEois(), 5);
}

TEST_F(TimerTest, UninstallAtTheNormalRateLeavesTheTimerAlone) {
    InstallPlayer();
    ClearRecords();
    UninstallPlayer();
    for (const auto& [port, value] : PortWrites())
        EXPECT_TRUE(port != 0x40 && port != 0x43) << port;
    EXPECT_EQ(GetInterruptVector(0x08), sim::Bios::TimerHandler);
    EXPECT_EQ(Player.Installed, 0);
    // Once uninstalled, the player refuses to start a module.
    EXPECT_EQ(StartModule(memory_.data()), StartNotInstalled);
}

TEST_F(TimerTest, ProgramEndGivesEverythingBack) {
    g_previous_hook_runs = 0;
    SetExitHook(PreviousHook);
    ASSERT_EQ(InstallAndStart(Silence(0x04)), StartStarted);
    RunInterrupts(3);
    ClearRecords();
    // In the simulator, the program's end is a thrown sim::ProgramEnded.
    EXPECT_THROW(ExitProgram(0), sim::ProgramEnded);

    EXPECT_EQ(g_previous_hook_runs, 1);
    // The player's hook ran the saved one exactly once and left no hook behind.
    EXPECT_EQ(GetExitHook(), nullptr);
    EXPECT_EQ(Player.Playing, 0);
    EXPECT_EQ(Player.Installed, 0);
    EXPECT_EQ(opl_.size(), 214u);  // the chip reset
    EXPECT_EQ(GetInterruptVector(0x08), sim::Bios::TimerHandler);
    EXPECT_EQ(machine_.pit().divisor(), 65536u);
    // Vector and timer rate come back within one stretch of disabled interrupts.
    std::vector<const sim::BusEvent*> restore;
    for (const auto& e : bus_) {
        if (e.kind == sim::BusEvent::MemWrite || e.address == 0x40 || e.address == 0x43)
            restore.push_back(&e);
    }
    ASSERT_EQ(restore.size(), 5u);
    for (const auto* e : restore) EXPECT_FALSE(e->interrupt_flag);
    const auto first = restore.front() - bus_.data();
    const auto last = restore.back() - bus_.data();
    // Interrupts stay disabled on every bus event from the first restore to the last, so no timer
    // interrupt can see the old vector with the new rate, or the reverse.
    for (auto i = first; i <= last; ++i) EXPECT_FALSE(bus_[i].interrupt_flag);
}

}  // namespace
}  // namespace kovtest
