// RESIDENT.COM: a resident program already on interrupt 0x08 when the viewer starts, as a DOS
// user's clock or screen saver would be.
//
//   RESIDENT        takes over interrupt 0x08, counting every interrupt it is given and passing
//                   each on to the handler it found there (the BIOS's), and stays resident
//                   (int 21h AH=31h). Exit code 0; 1 when a resident copy is already there.
//   RESIDENT FILE   writes into FILE what the resident copy has counted, one "KEY VALUE" a line:
//                     RESIDENT 1|0   interrupt 0x08 leads to the resident copy (its segment
//                                    holds this program's signature at the same offset)
//                     TICKS n        the interrupts the resident copy has been given
//                     BIOS n         the BIOS time-of-day count (0040:006C, low word)
//                   Exit codes: 0 written, 2 bad file name, 3 the file could not be written.
//
// A program that takes interrupt 0x08 over must pass the resident handler every tick the BIOS
// would have had (about 18.2 a second), and put the vector back to it at its end.
#include <stdint.h>

#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "report.h"

// Found in the resident copy's segment at the same offset as in this one: both are this program.
volatile const char Signature[16] = "KOV RESIDENT 08";
volatile uint32_t Ticks;
static FarPtr PreviousTimer;

// int 21h AH=31h: terminate and stay resident, AL exit code, DX paragraphs kept. The whole
// 64 KB segment stays: code, data, the interrupt stack and the stack DOS gave the program.
static constexpr uint16_t ResidentParagraphs = 0x1000;

static void TimerTick() {
    Ticks = Ticks + 1;
    ChainInterrupt(PreviousTimer);
}

static uint16_t FarWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %w0"
                 : "=r"(value)
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

static bool IsResident(uint16_t segment) {
    if (segment == ProgramSegment()) return false;
    const uint16_t at = Address(const_cast<const char*>(Signature));
    for (uint16_t i = 0; i < sizeof Signature; i += 2) {
        const uint16_t mine = static_cast<uint16_t>(static_cast<uint8_t>(Signature[i]) |
                                                    static_cast<uint8_t>(Signature[i + 1]) << 8);
        if (FarWord(segment, static_cast<uint16_t>(at + i)) != mine) return false;
    }
    return true;
}

[[noreturn]] static void StayResident() {
    // The runtime puts interrupt 0 back at a program's end; staying resident is no end it sees.
    DisableInterrupts();
    SetInterruptVector(0x00, StartupDivideVector());
    EnableInterrupts();
    asm volatile("int $0x21" : : "a"(0x3100u), "d"(static_cast<uint32_t>(ResidentParagraphs)));
    __builtin_unreachable();
}

static void Install() {
    if (IsResident(GetInterruptVector(0x08).segment)) ExitProgram(1);
    DisableInterrupts();
    PreviousTimer = GetInterruptVector(0x08);
    SetInterruptVector(0x08, InterruptEntry(TimerTick));
    EnableInterrupts();
    StayResident();
}

static void Report(const char* name) {
    const uint16_t segment = GetInterruptVector(0x08).segment;
    const bool resident = IsResident(segment);
    uint32_t ticks = 0;
    if (resident) {
        const uint16_t at = Address(const_cast<const uint32_t*>(&Ticks));
        DisableInterrupts();
        ticks = FarWord(segment, at) | static_cast<uint32_t>(FarWord(segment, at + 2)) << 16;
        EnableInterrupts();
    }
    PutLine("RESIDENT ", resident ? 1 : 0);
    PutLine("TICKS ", ticks);
    PutLine("BIOS ", BiosTicks());
    if (!WriteReport(name)) ExitProgram(3);
}

void ProgramMain() {
    char name[13];
    const uint8_t length = CommandTailName(name);
    if (length > 12) ExitProgram(2);
    if (length == 0) Install();
    Report(name);
}
