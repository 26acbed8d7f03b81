// platform.h on the simulated PC: every call goes to the current Machine.
#include "platform/platform.h"
#include "platform/sim/machine.h"

using sim::CurrentMachine;

uint8_t PortIn8(uint16_t port) {
    return CurrentMachine().In8(port);
}
void PortOut8(uint16_t port, uint8_t value) {
    CurrentMachine().Out8(port, value);
}

// Each read is a bus cycle of its own, as on the real bus; the processor's time between them is
// not charged here, so the simulated PC times a loop of reads and a run of them alike.
void PortIn8Repeat(uint16_t port, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) PortIn8(port);
}

// A word write to 8-bit devices: the bus splits it into two byte cycles, low byte first.
void PortOut16(uint16_t port, uint16_t value) {
    PortOut8(port, static_cast<uint8_t>(value & 0xFF));
    PortOut8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void DisableInterrupts() {
    CurrentMachine().SetInterruptFlag(false);
}
void EnableInterrupts() {
    CurrentMachine().SetInterruptFlag(true);
}

FarPtr GetInterruptVector(uint8_t vector) {
    const sim::Machine& m = CurrentMachine();
    return FarPtr{m.ReadWord(vector * 4u), m.ReadWord(vector * 4u + 2)};
}

void SetInterruptVector(uint8_t vector, FarPtr handler) {
    sim::Machine& m = CurrentMachine();
    m.WriteWord(vector * 4u, handler.offset);
    m.WriteWord(vector * 4u + 2, handler.segment);
}

FarPtr InterruptEntry(InterruptHandler handler) {
    return CurrentMachine().EntryFor(handler);
}
void ChainInterrupt(FarPtr target) {
    CurrentMachine().RequestChain(target);
}

ExitHook GetExitHook() {
    return CurrentMachine().exit_hook();
}
void SetExitHook(ExitHook hook) {
    CurrentMachine().set_exit_hook(hook);
}

void DelayMs(uint16_t ms) {
    CurrentMachine().Wait(sim::MillisecondsToTicks(ms));
}

void ExitProgram(uint8_t code) {
    CurrentMachine().EndProgram(code);
}

void FarFill(FarPtr destination, uint8_t value, uint16_t count) {
    sim::Machine& m = CurrentMachine();
    for (uint32_t i = 0; i < count; ++i) m.WriteByte(sim::LinearAddress(destination) + i, value);
}

void FarCopy(FarPtr destination, const uint8_t* source, uint16_t count) {
    sim::Machine& m = CurrentMachine();
    for (uint32_t i = 0; i < count; ++i)
        m.WriteByte(sim::LinearAddress(destination) + i, source[i]);
}

static void BiosSetBlink(sim::Machine& m, bool blink) {
    m.regs.ax = 0x1003;  // attribute bit 7: BL = 0 bright background, 1 blink
    m.regs.bx = blink ? 0x0001 : 0x0000;
    m.Interrupt(0x10);
}

void BiosSetVideoMode(uint8_t mode) {
    sim::Machine& m = CurrentMachine();
    m.regs.ax = mode;  // AH = 0x00
    m.Interrupt(0x10);
    if (m.program_blink_off()) BiosSetBlink(m, false);
}

void SetTextBlink(bool blink) {
    sim::Machine& m = CurrentMachine();
    m.set_program_blink_off(!blink);
    if (blink) BiosSetBlink(m, true);
}

void BiosSetCursorType(uint16_t type) {
    sim::Machine& m = CurrentMachine();
    m.regs.ax = 0x0100;
    m.regs.cx = type;
    m.Interrupt(0x10);
}

uint16_t BiosKeyboardTail() {
    return CurrentMachine().ReadWord(sim::Bios::KeyboardTailAddress);
}

void SetBiosKeyboardTail(uint16_t tail) {
    CurrentMachine().WriteWord(sim::Bios::KeyboardTailAddress, tail);
}
