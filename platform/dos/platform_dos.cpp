// platform.h in real mode: the .COM program's own runtime.
//
// Tiny model: CS = DS = ES = SS, and every pointer of the program is a 16-bit offset in that
// segment (held in a 32-bit register with the upper half 0). Memory outside the segment (the
// interrupt vector table at 0000:0000, the BIOS data area at 0040:0000, text memory at
// B800:0000) is reached through FS, or through ES for the string instructions; the compiler
// itself never uses FS and GS and expects ES = DS, so ES is put back after each use.
//
//   0000:0000  interrupt vector table, four bytes per vector: offset word, then segment word
//   0040:006C  BIOS time-of-day count, incremented by the BIOS's IRQ0 handler at every timer
//              interrupt of the normal rate (65,536 / 1,193,182 Hz = 54.925 ms)
#include <stddef.h>
#include <stdint.h>

#include "platform/dos/runtime.h"
#include "platform/platform.h"

// Shared with start.S. The stubs read these around the call of a body, so the compiler cannot
// see those reads: what the foreground writes for an interrupt to read is volatile, and so is
// what a body writes for its own stub. KovIrqChainTarget is written by a body just before it
// returns to the stub, which reads it after that return: a store to an object that code outside
// the compiler's view reads is complete when the function returns.
extern "C" {
void KovIrqEntry0();
void KovIrqEntry1();
void KovDivideEntry();
InterruptHandler volatile KovIrqBodies[2];  // the body each entry stub runs; null = stub unused
FarPtr KovIrqChainTarget;                   // where the stub jumps when the body chained
volatile uint8_t KovIrqChainWanted;
volatile uint8_t KovIrqActive;  // nonzero while an interrupt body runs
[[noreturn]] void KovStart();
[[noreturn]] void KovDivideError();
}

static constexpr uint8_t DivideErrorVector = 0x00;

// 8259 command port; 0x20 there is a non-specific end of interrupt.
static constexpr uint16_t PicCommand = 0x20;
static constexpr uint8_t PicEndOfInterrupt = 0x20;

static uint16_t OffsetOf(void (*code)()) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code));
}

uint16_t ProgramSegment() {
    uint16_t segment;
    asm("movw %%cs, %w0" : "=r"(segment));
    return segment;
}

// ---- I/O ports --------------------------------------------------------------------------------
// Every port access is also a compiler barrier ("memory"): a port write is how the program acts
// on the world, and what the program stored before it (a flag the timer interrupt reads, say)
// must be in memory by then, not kept in a register or moved past it. Without the clobber GCC
// at -O3 dropped StartModule's `Playing = 1` as a store that StopModule's `Playing = 0`
// overwrites, since nothing in between seemed to read memory.

uint8_t PortIn8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void PortOut8(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void PortOut16(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// `rep insb`: one instruction for the whole run, so the reads follow one another with no
// instructions between them. On a 386 each repetition costs about 6 clocks besides its bus
// cycle, where a separate `in` costs 12-13 and a loop around it 3 more instructions; the run
// needs no code per read either (an unrolled run of `in` would be a byte per read, up to 35).
// The bytes land in a scratch buffer through ES:DI (ES = DS here, in the interrupt stubs too;
// the direction flag is clear), one byte per possible read.
static uint8_t PortReadScratch[255];

void PortIn8Repeat(uint16_t port, uint8_t count) {
    uint32_t di = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PortReadScratch));
    uint32_t cx = count;
    asm volatile("rep insb" : "+D"(di), "+c"(cx) : "d"(port) : "memory");
}

// ---- Interrupt flag ---------------------------------------------------------------------------

void DisableInterrupts() {
    asm volatile("cli" : : : "memory");
}
void EnableInterrupts() {
    asm volatile("sti" : : : "memory");
}

// ---- Interrupt vector table -------------------------------------------------------------------

FarPtr GetInterruptVector(uint8_t vector) {
    FarPtr p;
    asm volatile(
        "movw %w[zero], %%fs\n\t"
        "movw %%fs:(%[entry]), %w[offset]\n\t"
        "movw %%fs:2(%[entry]), %w[segment]"
        : [offset] "=&r"(p.offset), [segment] "=&r"(p.segment)
        : [entry] "r"(vector * 4u), [zero] "r"(0u)
        : "memory");
    return p;
}

void SetInterruptVector(uint8_t vector, FarPtr handler) {
    asm volatile(
        "movw %w[zero], %%fs\n\t"
        "movw %w[offset], %%fs:(%[entry])\n\t"
        "movw %w[segment], %%fs:2(%[entry])"
        :
        : [offset] "r"(handler.offset), [segment] "r"(handler.segment), [entry] "r"(vector * 4u),
          [zero] "r"(0u)
        : "memory");
}

// Two stubs: as many interrupt handlers as the program ever installs at once.
FarPtr InterruptEntry(InterruptHandler handler) {
    static void (*const entries[2])() = {KovIrqEntry0, KovIrqEntry1};
    for (uint8_t i = 0; i < 2; ++i) {
        if (KovIrqBodies[i] == handler || KovIrqBodies[i] == nullptr) {
            KovIrqBodies[i] = handler;
            return FarPtr{OffsetOf(entries[i]), ProgramSegment()};
        }
    }
    ExitProgram(RuntimeErrorExitCode);  // a program error: more handlers than stubs
}

void ChainInterrupt(FarPtr target) {
    KovIrqChainTarget = target;
    KovIrqChainWanted = 1;
}

// ---- Termination hooks and program end --------------------------------------------------------

// Volatile: a divide error ends the program from wherever it happens, through KovDivideError,
// which the compiler does not see as a reader of the hook at that point; the hook made current
// must be in memory as soon as SetExitHook returns.
static ExitHook volatile CurrentExitHook;

ExitHook GetExitHook() {
    return CurrentExitHook;
}
void SetExitHook(ExitHook hook) {
    CurrentExitHook = hook;
}

void ExitProgram(uint8_t code) {
    while (ExitHook hook = CurrentExitHook) {
        CurrentExitHook = nullptr;
        hook();
    }
    // DOS function 0x4C: end the program, AL = exit code.
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

// ---- Memory outside the program's segment -----------------------------------------------------

void FarFill(FarPtr destination, uint8_t value, uint16_t count) {
    uint32_t di = destination.offset;
    uint32_t cx = count;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(di), "+c"(cx)
        : "a"(value), [segment] "r"(destination.segment)
        : "memory");
}

void FarCopy(FarPtr destination, const uint8_t* source, uint16_t count) {
    uint32_t di = destination.offset;
    uint32_t si = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source));
    uint32_t cx = count;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "rep movsb\n\t"
        "popw %%es"
        : "+D"(di), "+S"(si), "+c"(cx)
        : [segment] "r"(destination.segment)
        : "memory");
}

// ---- BIOS video service -----------------------------------------------------------------------

// Interrupt 0x10 with AX, BX and CX. Some BIOSes change BP and the segment registers in their
// video service, so those are saved around the call; the general registers count as changed.
static void BiosVideo(uint32_t ax, uint32_t bx, uint32_t cx) {
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int $0x10\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+c"(cx)
        :
        : "edx", "esi", "edi", "memory", "cc");
}

// Function 0x10, subfunction 0x03 (see SetTextBlink in platform.h).
static void BiosSetBlink(uint8_t blink) {
    BiosVideo(0x1003u, blink, 0);
}

static bool KeepBlinkOff;

void SetTextBlink(bool blink) {
    KeepBlinkOff = !blink;
    if (blink) BiosSetBlink(1);
}

void BiosSetVideoMode(uint8_t mode) {
    BiosVideo(0x0000u | mode, 0, 0);
    if (KeepBlinkOff) BiosSetBlink(0);
}
void BiosSetCursorType(uint16_t type) {
    BiosVideo(0x0100u, 0, type);
}

// ---- BIOS keyboard buffer ---------------------------------------------------------------------

// 0040:001C, the keyboard buffer's tail word.
static constexpr uint16_t BiosDataSegment = 0x40;
static constexpr uint16_t KeyboardTailOffset = 0x1C;

uint16_t BiosKeyboardTail() {
    uint16_t tail;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movw %%fs:%c2, %w0"
        : "=r"(tail)
        : "r"(BiosDataSegment), "i"(KeyboardTailOffset)
        : "memory");
    return tail;
}

void SetBiosKeyboardTail(uint16_t tail) {
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movw %w0, %%fs:%c2"
        :
        : "r"(tail), "r"(BiosDataSegment), "i"(KeyboardTailOffset)
        : "memory");
}

// ---- Time -------------------------------------------------------------------------------------

static uint32_t PassesPerMs;

// The busy loop of both the calibration and the delay. One pass reads the BIOS tick count and
// ends the loop when (count XOR watch) AND mask is nonzero; the loop also ends after `passes`
// passes (at least 1). Returns the passes left. With mask 0 every pass costs the same as in the
// calibration but the count never ends the loop.
static uint32_t Spin(uint16_t watch, uint16_t mask, uint32_t passes) {
    asm volatile(
        "movw $0x40, %%ax\n\t"
        "movw %%ax, %%fs\n"
        "1:\n\t"
        "movw %%fs:0x6C, %%ax\n\t"
        "xorw %w[watch], %%ax\n\t"
        "testw %w[mask], %%ax\n\t"
        "jnz 2f\n\t"
        "decl %[passes]\n\t"
        "jnz 1b\n"
        "2:"
        : [passes] "+r"(passes)
        : [watch] "r"(watch), [mask] "r"(mask)
        : "eax", "cc", "memory");
    return passes;
}

static uint16_t BiosTickCount() {
    uint16_t count;
    asm volatile(
        "movw $0x40, %w0\n\t"
        "movw %w0, %%fs\n\t"
        "movw %%fs:0x6C, %w0"
        : "=r"(count)
        :
        : "memory");
    return count;
}

// Counts the passes of one whole BIOS tick, from one change of the count to the next (the
// first wait only finds the start of a tick). Interrupts must be enabled, as they are when DOS
// starts a program. Dividing by 54 rather than 54.925 rounds every millisecond up.
static void CalibrateDelay() {
    constexpr uint32_t Unbounded = 0xFFFFFFFFu;
    Spin(BiosTickCount(), 0xFFFF, Unbounded);
    const uint32_t passes = Unbounded - Spin(BiosTickCount(), 0xFFFF, Unbounded);
    PassesPerMs = passes / 54 + 1;
}

void DelayMs(uint16_t ms) {
    for (; ms != 0; --ms) Spin(0, 0, PassesPerMs);
}

// ---- Start-up and the run-time error exit -----------------------------------------------------

static FarPtr SavedDivideVector;

FarPtr StartupDivideVector() {
    return SavedDivideVector;
}

// The runtime's own termination hook, the first one made current, so it runs last.
static void GiveBackDivideVector() {
    DisableInterrupts();
    SetInterruptVector(DivideErrorVector, SavedDivideVector);
    EnableInterrupts();
}

void KovStart() {
    CalibrateDelay();
    DisableInterrupts();
    SavedDivideVector = GetInterruptVector(DivideErrorVector);
    SetInterruptVector(DivideErrorVector, FarPtr{OffsetOf(KovDivideEntry), ProgramSegment()});
    EnableInterrupts();
    SetExitHook(GiveBackDivideVector);
    ProgramMain();
    ExitProgram(0);
}

// Entered from KovDivideEntry with interrupts disabled. A fault inside an interrupt body leaves
// that hardware interrupt unacknowledged at the 8259 (the only bodies this program installs
// serve IRQs of the master controller), so it is acknowledged here; then the program ends as a
// normal end does, through the termination hooks, which run with interrupts enabled.
void KovDivideError() {
    if (KovIrqActive != 0) {
        KovIrqActive = 0;
        PortOut8(PicCommand, PicEndOfInterrupt);
    }
    EnableInterrupts();
    ExitProgram(RuntimeErrorExitCode);
}

// ---- Helpers the compiler may call ------------------------------------------------------------
// For block moves and fills it decides to make out of plain loops and structure copies.

extern "C" void* memset(void* destination, int value, size_t count) {
    uint32_t di = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(destination));
    uint32_t cx = static_cast<uint32_t>(count);
    asm volatile("rep stosb" : "+D"(di), "+c"(cx) : "a"(value) : "memory");
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t count) {
    uint32_t di = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(destination));
    uint32_t si = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source));
    uint32_t cx = static_cast<uint32_t>(count);
    asm volatile("rep movsb" : "+D"(di), "+S"(si), "+c"(cx) : : "memory");
    return destination;
}
