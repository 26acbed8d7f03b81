// RUNTIME.COM: the real-mode runtime's own promises, checked on the machine itself. Exit code 0
// when all hold, otherwise the code of the first that does not:
//
//   10  DelayMs(550) returned before 10 BIOS ticks (549 ms) had passed
//   11  DelayMs(550) took more than 11 BIOS ticks (the calibration is far off)
//   20  text memory does not read back what FarFill and FarCopy wrote
//   30  an interrupt vector does not read back what was written
//   40  InterruptEntry gave one handler two stubs, or two handlers one stub
//   50  an interrupt body did not run, or the interrupted registers came back changed
//   51  an interrupt whose body chained did not reach the chained handler, or came back changed
//   60  the termination hooks did not run newest first
#include <stdint.h>

#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "report.h"

// Vectors 0x60-0x66 are free for programs' own use.
static constexpr uint8_t FirstTestVector = 0x60;
static constexpr uint8_t SecondTestVector = 0x61;

static void CheckDelay() {
    const uint16_t start = BiosTicks();
    while (BiosTicks() == start) {
    }
    const uint16_t edge = BiosTicks();
    DelayMs(550);
    const uint16_t ticks = static_cast<uint16_t>(BiosTicks() - edge);
    if (ticks < 10) ExitProgram(10);
    if (ticks > 11) ExitProgram(11);
}

static uint8_t FarByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %b0"
                 : "=q"(value)
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

// Text memory of display page 7 (B800:7000): not on the screen in mode 3's page 0.
static void CheckFarMemory() {
    static const uint8_t pattern[5] = {0x4B, 0x1E, 0x00, 0xFF, 0x5A};
    const FarPtr block{0x7F00, 0xB800};
    FarFill(block, 0xA5, 16);
    FarCopy(FarPtr{0x7F04, 0xB800}, pattern, sizeof pattern);
    for (uint16_t i = 0; i < 16; ++i) {
        const uint8_t expected = (i >= 4 && i < 9) ? pattern[i - 4] : 0xA5;
        if (FarByte(0xB800, static_cast<uint16_t>(0x7F00 + i)) != expected) ExitProgram(20);
    }
    FarFill(block, 0x00, 16);
}

static volatile uint8_t FirstBodyRuns;
static volatile uint8_t SecondBodyRuns;
static FarPtr FirstEntry;

static void FirstBody() {
    FirstBodyRuns = static_cast<uint8_t>(FirstBodyRuns + 1);
}

static void SecondBody() {
    SecondBodyRuns = static_cast<uint8_t>(SecondBodyRuns + 1);
    ChainInterrupt(FirstEntry);
}

// Raises the interrupt with known values in the registers a body may change and tells whether
// they all came back.
template <uint8_t Vector>
static bool RegistersSurvive() {
    uint32_t ax = 0x1111A0A0u, bx = 0x2222B0B0u, cx = 0x3333C0C0u, dx = 0x4444D0D0u;
    uint32_t si = 0x5555E0E0u, di = 0x6666F0F0u;
    uint16_t fs = 0x1234, gs = 0x5678;
    asm volatile(
        "movw %w[fs], %%fs\n\t"
        "movw %w[gs], %%gs\n\t"
        "int %[vector]\n\t"
        "movw %%fs, %w[fs]\n\t"
        "movw %%gs, %w[gs]"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), [fs] "+m"(fs), [gs] "+m"(gs)
        : [vector] "i"(Vector)
        : "memory", "cc");
    return ax == 0x1111A0A0u && bx == 0x2222B0B0u && cx == 0x3333C0C0u && dx == 0x4444D0D0u &&
           si == 0x5555E0E0u && di == 0x6666F0F0u && fs == 0x1234 && gs == 0x5678;
}

static void CheckVectorsAndEntries() {
    const FarPtr saved_first = GetInterruptVector(FirstTestVector);
    const FarPtr saved_second = GetInterruptVector(SecondTestVector);

    const FarPtr made{0xBEEF, 0x1234};
    DisableInterrupts();
    SetInterruptVector(FirstTestVector, made);
    const FarPtr read = GetInterruptVector(FirstTestVector);
    EnableInterrupts();
    if (!(read == made)) ExitProgram(30);

    FirstEntry = InterruptEntry(FirstBody);
    const FarPtr second = InterruptEntry(SecondBody);
    if (!(InterruptEntry(FirstBody) == FirstEntry) || second == FirstEntry) ExitProgram(40);

    DisableInterrupts();
    SetInterruptVector(FirstTestVector, FirstEntry);
    SetInterruptVector(SecondTestVector, second);
    EnableInterrupts();
    const bool direct =
        RegistersSurvive<FirstTestVector>() && FirstBodyRuns == 1 && SecondBodyRuns == 0;
    const bool chained =
        RegistersSurvive<SecondTestVector>() && SecondBodyRuns == 1 && FirstBodyRuns == 2;

    DisableInterrupts();
    SetInterruptVector(FirstTestVector, saved_first);
    SetInterruptVector(SecondTestVector, saved_second);
    EnableInterrupts();
    if (!direct) ExitProgram(50);
    if (!chained) ExitProgram(51);
}

// Two hooks on top of the runtime's own: the newer must run first and put the older back.
static ExitHook HookBeforeOlder;
static volatile uint8_t NewerHookRan;

static void OlderHook() {
    SetExitHook(HookBeforeOlder);
    if (NewerHookRan != 1) ExitProgram(60);  // ends the program with the hooks still due
}

static void NewerHook() {
    SetExitHook(OlderHook);
    NewerHookRan = 1;
}

void ProgramMain() {
    CheckDelay();
    CheckFarMemory();
    CheckVectorsAndEntries();
    HookBeforeOlder = GetExitHook();
    SetExitHook(OlderHook);
    SetExitHook(NewerHook);
}
