// The machine, as the viewer and the player see it.
//
// Everything here is one of a PC's own mechanisms: I/O ports, the processor's interrupt flag, the
// real-mode interrupt vector table, the DOS program's termination hooks, a calibrated busy wait.
// Two implementations exist: platform/dos (real mode, where most of these are a single
// instruction and belong inline) and platform/sim (the simulated PC of the host program).
//
// Freestanding: this header may include nothing but <stdint.h>.
#ifndef KOV_PLATFORM_PLATFORM_H
#define KOV_PLATFORM_PLATFORM_H

#include <stdint.h>

// A real-mode address, segment:offset, as an interrupt vector holds it.
struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

inline bool operator==(FarPtr a, FarPtr b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// An interrupt handler's body. The entry stub around it (InterruptEntry) saves every register
// of the interrupted program, makes the program's data reachable, calls the body with
// interrupts disabled, and afterwards either returns from the interrupt or, when the body called
// ChainInterrupt, restores everything and jumps on to the chained handler.
using InterruptHandler = void (*)();

// A termination hook: called by the program's end (see ExitProgram).
using ExitHook = void (*)();

// ---- I/O ports --------------------------------------------------------------------------------
uint8_t PortIn8(uint16_t port);
void PortOut8(uint16_t port, uint8_t value);
// A word write: the low byte goes to `port`, the high byte to `port` + 1 (one bus cycle on an
// 8/16-bit device that decodes both, such as the VGA's CRT controller index/data pair).
void PortOut16(uint16_t port, uint16_t value);
// Reads `port` `count` times back to back and throws the bytes away: a wait counted in bus
// cycles (the OPL2's waits), with nothing of the processor's between the reads.
void PortIn8Repeat(uint16_t port, uint8_t count);

// ---- Interrupt flag (cli/sti) -----------------------------------------------------------------
// Both are also compiler barriers: stores made before them are in memory, and nothing is loaded
// early across them.
void DisableInterrupts();
void EnableInterrupts();

// ---- Ordering between the foreground and an interrupt -------------------------------------------
// A compiler barrier: every store before it is in memory before any store after it, and no
// load after it is served from a value held since before it. Where several fields must be in
// memory before a flag that an interrupt reads says they are ready, the barrier goes between
// them and the flag. The processor itself needs nothing more: an interrupt is taken between
// instructions, and a single processor sees its own stores in program order.
inline void CompilerBarrier() {
    asm volatile("" : : : "memory");
}

// ---- Interrupt vector table (physical 0000:0000, four bytes per vector) -------------------------
// Reads the vector's offset word (at 4n) and segment word (at 4n + 2).
FarPtr GetInterruptVector(uint8_t vector);
// Writes the offset word first, then the segment word. The caller disables interrupts around it.
void SetInterruptVector(uint8_t vector, FarPtr handler);
// The address to put into a vector so that the interrupt runs `handler` through the entry stub.
FarPtr InterruptEntry(InterruptHandler handler);
// From inside a handler body: pass the interrupt on to the handler at `target`, with the
// interrupted program's registers and the interrupt's return frame exactly as they were on entry.
// It takes effect when the body returns, so it must be the body's last action; the body does not
// regain control, and the chained handler is the one that returns from the interrupt.
void ChainInterrupt(FarPtr target);

// ---- Termination hooks ------------------------------------------------------------------------
// The program keeps one current termination hook, or none (nullptr). At the program's end (a
// normal end or a run-time error) the runtime repeatedly takes the current hook, makes none
// current and calls it, until none is current; a hook that wants the chain to go on makes its
// predecessor current again as its first step.
ExitHook GetExitHook();
void SetExitHook(ExitHook hook);

// ---- Memory outside the program's own segment -------------------------------------------------
// Block fill and block copy into memory at a real-mode address (text memory at B800:0000, say).
// `count` bytes; the block must not cross the end of the segment.
void FarFill(FarPtr destination, uint8_t value, uint16_t count);
void FarCopy(FarPtr destination, const uint8_t* source, uint16_t count);

// ---- BIOS video service, interrupt 0x10 ---------------------------------------------------------
// Function 0x00: set video mode `mode` (0x03: 80x25 colour text, 16-scanline cells, text memory
// at B800:0000; the BIOS clears the screen and resets the CRT start address, preset row scan and
// cursor to the mode's defaults).
void BiosSetVideoMode(uint8_t mode);
// Function 0x01: set the cursor type; high byte = start line (bit 5 set hides the cursor),
// low byte = end line.
void BiosSetCursorType(uint16_t type);
// What attribute bit 7 of text cells does: blinking (mode 3's own setting) or backgrounds 8-15.
// Function 0x10, subfunction 0x03 (AX = 0x1003): BL = 0 bright backgrounds, BL = 1 blink; the
// BIOS writes it to the attribute controller's mode control register (index 0x10), bit 3. A mode
// set loads that register from the mode's table, so with `blink` false every mode set from then on
// (BiosSetVideoMode) is followed by the switch; with `blink` true the bit blinks again from now on.
void SetTextBlink(bool blink);

// ---- BIOS keyboard buffer (BIOS data area, segment 0x0040) --------------------------------------
//   0040:001A  head word: offset (from 0040:0000) of the oldest keystroke, the next one read
//   0040:001C  tail word: offset where the BIOS keyboard interrupt (0x09) stores the next one
//   0040:001E-0040:003D  the ring of 16 words (ASCII low byte, scan code high byte); head = tail
//              means empty
// The BIOS's interrupt 0x09 stores the keystroke of each make code it reads from port 0x60 at
// the tail and moves the tail on. The tail is one word: reading or writing it takes a single
// instruction, which an interrupt cannot split.
uint16_t BiosKeyboardTail();
// Puts the tail back to a value BiosKeyboardTail returned: every keystroke stored since then is
// dropped, those stored before stay. Nothing may have read keystrokes in between.
void SetBiosKeyboardTail(uint16_t tail);

// ---- Time ------------------------------------------------------------------------------------
// Busy-waits at least `ms` milliseconds, calibrated at program start; interrupts may stay enabled.
void DelayMs(uint16_t ms);

// ---- Program end -----------------------------------------------------------------------------
// Runs the termination hooks and returns to DOS with `code`.
[[noreturn]] void ExitProgram(uint8_t code);

#endif
