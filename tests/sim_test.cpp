// The simulated PC's devices, as the player relies on them.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim_fixture.h"

namespace kovtest {
namespace {

using sim::Ticks;

class SimMachineTest : public SimTest {};

// Times of the first `n` IRQ0s while the foreground idles.
std::vector<Ticks> Irq0Times(sim::Machine& m, int n) {
    std::vector<Ticks> times;
    m.set_irq_observer([&](int irq) {
        if (irq == 0) times.push_back(m.now());
    });
    while (static_cast<int>(times.size()) < n) m.IdleUntilInterrupt();
    m.set_irq_observer(nullptr);
    return times;
}

TEST_F(SimMachineTest, TimerRunsAtTheBiosRateUntilReprogrammed) {
    auto t = Irq0Times(machine_, 3);
    EXPECT_EQ(t[1] - t[0], 65536 * sim::TicksPerPitClock);
    EXPECT_EQ(t[2] - t[1], 65536 * sim::TicksPerPitClock);

    PortOut8(0x43, 0x36);
    PortOut8(0x40, 0x35);
    const Ticks loaded = machine_.now();
    PortOut8(0x40, 0x5D);
    t = Irq0Times(machine_, 2);
    EXPECT_NEAR(static_cast<double>(t[0] - loaded), 23861.0 * sim::TicksPerPitClock, 100);
    EXPECT_EQ(t[1] - t[0], 23861 * sim::TicksPerPitClock);
}

TEST_F(SimMachineTest, BiosTimerHandlerCountsTheTimeOfDayAndAcknowledges) {
    RunInterrupts(5);
    EXPECT_EQ(machine_.bios().time_of_day(machine_), 5u);
    EXPECT_EQ(machine_.pic().in_service(), 0);
    EXPECT_EQ(GetInterruptVector(0x08), sim::Bios::TimerHandler);
}

int g_handler_runs = 0;
void HandlerWithoutEoi() {
    ++g_handler_runs;
}

TEST_F(SimMachineTest, IrqZeroIsNotDeliveredAgainBeforeEndOfInterrupt) {
    g_handler_runs = 0;
    DisableInterrupts();
    SetInterruptVector(0x08, InterruptEntry(HandlerWithoutEoi));
    EnableInterrupts();
    RunInterrupts(1);
    machine_.Wait(sim::MillisecondsToTicks(500));  // nine more periods pass
    EXPECT_EQ(g_handler_runs, 1);
    EXPECT_EQ(machine_.pic().in_service(), 0x01);
    EXPECT_EQ(machine_.pic().request(), 0x01);  // edges while in service count once
    PortOut8(0x20, 0x20);
    EXPECT_EQ(g_handler_runs, 2);  // the pending request is taken at once
}

TEST_F(SimMachineTest, InterruptsWaitForTheFlagAndTheMask) {
    DisableInterrupts();
    machine_.Wait(sim::MillisecondsToTicks(200));
    EXPECT_EQ(machine_.irq_count(0), 0u);
    EnableInterrupts();
    EXPECT_EQ(machine_.irq_count(0), 1u);

    PortOut8(0x21, PortIn8(0x21) | 0x01);
    machine_.Wait(sim::MillisecondsToTicks(200));
    EXPECT_EQ(machine_.irq_count(0), 1u);
    PortOut8(0x21, PortIn8(0x21) & 0xFE);
    EXPECT_EQ(machine_.irq_count(0), 2u);
}

TEST_F(SimMachineTest, DelayWaitsWithInterruptsRunning) {
    const Ticks start = machine_.now();
    DelayMs(110);
    EXPECT_GE(machine_.now() - start, sim::MillisecondsToTicks(110));
    EXPECT_LT(machine_.now() - start, sim::MillisecondsToTicks(111));
    EXPECT_EQ(machine_.bios().time_of_day(machine_), 2u);  // 110 ms is two 54.9 ms periods
}

std::vector<int> g_hook_order;
ExitHook g_saved = nullptr;
void FirstHook() {
    g_hook_order.push_back(1);
}
void SecondHook() {
    g_hook_order.push_back(2);
    EXPECT_EQ(GetExitHook(), nullptr);  // taken off before the call
    SetExitHook(g_saved);
}

TEST_F(SimMachineTest, ProgramEndRunsTheHookChain) {
    g_hook_order.clear();
    SetExitHook(FirstHook);
    g_saved = GetExitHook();
    SetExitHook(SecondHook);
    try {
        ExitProgram(7);
        FAIL() << "ExitProgram returned";
    } catch (const sim::ProgramEnded& end) {
        EXPECT_EQ(end.code, 7);
    }
    EXPECT_EQ(g_hook_order, (std::vector<int>{2, 1}));
    EXPECT_EQ(GetExitHook(), nullptr);
}

// OPL2 status: bit 7 IRQ, bit 6 timer 1, bit 5 timer 2.
TEST_F(SimMachineTest, OplTimersSetTheirFlagsAfterTheirSteps) {
    auto write = [](std::uint8_t r, std::uint8_t v) {
        PortOut8(0x388, r);
        PortOut8(0x389, v);
    };
    auto status = [] { return PortIn8(0x388) & 0xE0; };
    write(0x04, 0x80);
    EXPECT_EQ(status(), 0x00);

    write(0x02, 0xFE);                                        // two 80 us steps
    write(0x04, 0x21);                                        // start timer 1, mask timer 2
    machine_.Wait(sim::MillisecondsToTicks(1) * 150 / 1000);  // 150 us
    EXPECT_EQ(status(), 0x00);
    machine_.Wait(sim::MillisecondsToTicks(1) * 20 / 1000);
    EXPECT_EQ(status(), 0xC0);
    write(0x04, 0x80);  // reset the flags; the timer keeps its settings
    EXPECT_EQ(status(), 0x00);

    write(0x03, 0xFF);  // one 320 us step
    write(0x04, 0x42);  // start timer 2, timer 1 stopped and masked
    machine_.Wait(sim::MillisecondsToTicks(1) * 300 / 1000);
    EXPECT_EQ(status(), 0x00);
    machine_.Wait(sim::MillisecondsToTicks(1) * 30 / 1000);
    EXPECT_EQ(status(), 0xA0);

    write(0x04, 0x80);
    write(0x04, 0x63);  // both running, both masked: no flags
    machine_.Wait(sim::MillisecondsToTicks(5));
    EXPECT_EQ(status(), 0x00);
}

// The BIOS keyboard interrupt: bytes that arrive with IRQ1 unmasked go through int 09 into the
// buffer at 0040:001E, as a PC BIOS stores them.
TEST_F(SimMachineTest, BiosKeyboardInterruptStoresMakeCodesWithTheirAscii) {
    PortOut8(0x21, 0xB8);  // IRQ1 unmasked, as the BIOS leaves it
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> stored;
    };
    const Case cases[] = {
        {{0x01}, {0x011B}},                                // Esc
        {{0x01, 0x81}, {0x011B}},                          // its break code is not stored
        {{0x1E, 0x9E, 0x1C, 0x9C}, {0x1E61, 0x1C0D}},      // "a", Enter
        {{0x39, 0x0E, 0x0F}, {0x3920, 0x0E08, 0x0F09}},    // space, backspace, tab
        {{0xE0, 0x50, 0xE0, 0xD0}, {0x5000}},              // cursor-pad Down: prefix not stored
        {{0x2A, 0x1E, 0xAA, 0x1D, 0x38, 0x3A}, {0x1E61}},  // shift and lock keys are not stored
        {{0x3B, 0x48}, {0x3B00, 0x4800}},                  // F1, Up: no ASCII code
        {{0x54, 0x57}, {}},                                // beyond the table
    };
    for (const Case& c : cases) {
        machine_.WriteWord(0x41A, 0x001E);
        machine_.WriteWord(0x41C, 0x001E);
        for (std::uint8_t b : c.bytes) {
            machine_.keyboard().Schedule(machine_.now() + 100, b);
            machine_.IdleUntilInterrupt();
        }
        EXPECT_EQ(machine_.bios().keyboard_buffer(machine_), c.stored)
            << "first byte " << int(c.bytes[0]);
    }
    EXPECT_EQ(machine_.ReadWord(0x480), 0x001E);
    EXPECT_EQ(machine_.ReadWord(0x482), 0x003E);
}

TEST_F(SimMachineTest, BiosKeyboardBufferWrapsAndDropsWhenFull) {
    PortOut8(0x21, 0xB8);
    // The head in the middle of the ring: storing wraps from 0x003C to 0x001E.
    machine_.WriteWord(0x41A, 0x0036);
    machine_.WriteWord(0x41C, 0x0036);
    const std::uint8_t digits[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                   0x0A, 0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    for (std::uint8_t b : digits) {
        machine_.keyboard().Schedule(machine_.now() + 100, b);
        machine_.IdleUntilInterrupt();
    }
    const auto keys = machine_.bios().keyboard_buffer(machine_);
    ASSERT_EQ(keys.size(), 15u);  // 16 words, one always free: the 16th keystroke is dropped
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i] >> 8, digits[i]) << i;
    EXPECT_EQ(keys[9], 0x0B30);  // "0"
    EXPECT_EQ(machine_.ReadWord(0x41C), 0x0034);
    EXPECT_EQ(machine_.ReadWord(0x0400 + 0x001E), 0x0635);  // the 5th keystroke, after the wrap
}

class AbsentOplMachineTest : public SimTest {
  protected:
    AbsentOplMachineTest() : SimTest(sim::MachineOptions{.opl_present = false}) {}
};

TEST_F(AbsentOplMachineTest, PortsFloat) {
    PortOut8(0x388, 0x04);
    PortOut8(0x389, 0x80);
    EXPECT_EQ(PortIn8(0x388), 0xFF);
    EXPECT_EQ(PortIn8(0x389), 0xFF);
    EXPECT_TRUE(opl_.empty());
}

}  // namespace
}  // namespace kovtest
