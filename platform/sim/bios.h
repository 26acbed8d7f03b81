// The parts of the PC BIOS that the program meets: its interrupt 0x08 handler, which keeps the
// time of day, the keyboard interrupt 0x09, the video service 0x10, and the do-nothing handler
// that every other vector starts out with.
//
// Time of day: a 32-bit count of timer interrupts at 0040:006C; at 0x1800B0 (24 hours of
// 18.2 Hz ticks) it goes back to 0 and the byte at 0040:0070 records the midnight. The handler
// then calls interrupt 0x1C (the user timer hook) and sends end of interrupt to the 8259.
//
// Keyboard (0x09): reads the byte from port 0x60, stores a keystroke in the keyboard buffer for
// a make code, and sends end of interrupt. The buffer lives in the BIOS data area:
//   0040:001A  head word: offset (from 0040:0000) of the oldest keystroke, the next one read
//   0040:001C  tail word: offset where the next keystroke is stored
//   0040:001E-0040:003D  a ring of 16 words: ASCII code in the low byte, scan code in the high
//              byte; head = tail means empty, so it holds 15 keystrokes at most
//   0040:0080, 0040:0082  start and end offsets of the ring (0x001E, 0x003E)
// A make code (bit 7 clear) is stored with the ASCII code its key has without Shift, Ctrl or
// Alt (Esc 0x011B, Enter 0x1C0D, "a" 0x1E61); keys without an ASCII code (arrows, F1-F10,
// Home ...) are stored with ASCII 0. Break codes (bit 7 set), the 0xE0 prefix, the shift and
// lock keys (Ctrl 0x1D, Shift 0x2A/0x36, Alt 0x38, Caps Lock 0x3A, Num Lock 0x45, Scroll Lock
// 0x46) and codes above 0x53 are not stored; the shift states themselves are not modelled. A
// keystroke that finds the ring full is dropped (a PC BIOS beeps).
//
// Video (0x10), AH = function:
//   0x00 set mode AL: mode 3 (80x25 colour text) fills text memory with blanks (character 0x20,
//        attribute 0x07), sets start address 0, preset row scan 0, the cursor lines 0x0D-0x0E of
//        its 16-line cell and the cursor to the top left. Other modes are not modelled.
//   0x01 set cursor type CX: CH start line (bit 5 hides the cursor), CL end line.
//   0x10 with AL = 0x03: BL = 0 turns blink off (attribute bit 7 selects a bright background),
//        BL = 1 turns it on: the attribute controller's mode control register, bit 3. Mode 3's
//        mode set turns it on. Other subfunctions of 0x10 (the palette) are not modelled.
#ifndef KOV_PLATFORM_SIM_BIOS_H
#define KOV_PLATFORM_SIM_BIOS_H

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace sim {

class Machine;

class Bios {
  public:
    // Where the PC BIOS keeps these entry points.
    static constexpr FarPtr TimerHandler{0xFEA5, 0xF000};
    static constexpr FarPtr DummyIret{0xFF53, 0xF000};
    static constexpr FarPtr KeyboardHandler{0xE987, 0xF000};
    static constexpr FarPtr VideoService{0xF065, 0xF000};
    static constexpr std::uint32_t TimeOfDayAddress = 0x46C;
    static constexpr std::uint32_t MidnightAddress = 0x470;
    static constexpr std::uint32_t KeyboardHeadAddress = 0x41A;
    static constexpr std::uint32_t KeyboardTailAddress = 0x41C;
    static constexpr std::uint32_t KeyboardBufferStartAddress = 0x480;
    static constexpr std::uint32_t KeyboardBufferEndAddress = 0x482;
    static constexpr std::uint16_t KeyboardBufferStart = 0x001E;  // offsets from 0040:0000
    static constexpr std::uint16_t KeyboardBufferEnd = 0x003E;

    // Fills the vector table and registers the handlers.
    void PowerOn(Machine& m);
    std::uint32_t time_of_day(const Machine& m) const;
    // The keystrokes waiting in the keyboard buffer, oldest first (scan code << 8 | ASCII).
    std::vector<std::uint16_t> keyboard_buffer(const Machine& m) const;
    // How many times a video mode has been set since power-on.
    int mode_sets() const { return mode_sets_; }

  private:
    static void TimerInterrupt(Machine& m);
    static void KeyboardInterrupt(Machine& m);
    static void StoreKeystroke(Machine& m, std::uint16_t keystroke);
    static void Video(Machine& m);

    int mode_sets_ = 0;
};

}  // namespace sim

#endif
