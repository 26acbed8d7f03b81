// The parts of the PC BIOS that the program meets: its interrupt 0x08 handler, which keeps the
// time of day, the keyboard interrupt 0x09, the video service 0x10, and the do-nothing handler
// that every other vector starts out with.
//
// Time of day: a 32-bit count of timer interrupts at 0040:006C; at 0x1800B0 (24 hours of
// 18.2 Hz ticks) it goes back to 0 and the byte at 0040:0070 records the midnight. The handler
// then calls interrupt 0x1C (the user timer hook) and sends end of interrupt to the 8259.
//
// Keyboard (0x09): reads the byte from port 0x60 and acknowledges; no program here reads the
// BIOS keyboard buffer, so the byte goes no further.
//
// Video (0x10), AH = function:
//   0x00 set mode AL: mode 3 (80x25 colour text) fills text memory with blanks (character 0x20,
//        attribute 0x07), sets start address 0, preset row scan 0, the cursor lines 0x0D-0x0E of
//        its 16-line cell and the cursor to the top left. Other modes are not modelled.
//   0x01 set cursor type CX: CH start line (bit 5 hides the cursor), CL end line.
#ifndef KOV_PLATFORM_SIM_BIOS_H
#define KOV_PLATFORM_SIM_BIOS_H

#include <cstdint>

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

    // Fills the vector table and registers the handlers.
    void PowerOn(Machine& m);
    std::uint32_t time_of_day(const Machine& m) const;
    // How many times a video mode has been set since power-on.
    int mode_sets() const { return mode_sets_; }

private:
    static void TimerInterrupt(Machine& m);
    static void KeyboardInterrupt(Machine& m);
    static void Video(Machine& m);

    int mode_sets_ = 0;
};

}  // namespace sim

#endif
