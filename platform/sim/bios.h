// The parts of the PC BIOS that the program meets: its interrupt 0x08 handler, which keeps the
// time of day, and the do-nothing handler that every other vector starts out with.
//
// Time of day: a 32-bit count of timer interrupts at 0040:006C; at 0x1800B0 (24 hours of
// 18.2 Hz ticks) it goes back to 0 and the byte at 0040:0070 records the midnight. The handler
// then calls interrupt 0x1C (the user timer hook) and sends end of interrupt to the 8259.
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
    static constexpr std::uint32_t TimeOfDayAddress = 0x46C;
    static constexpr std::uint32_t MidnightAddress = 0x470;

    // Fills the vector table and registers the handlers.
    void PowerOn(Machine& m);
    std::uint32_t time_of_day(const Machine& m) const;

private:
    static void TimerInterrupt(Machine& m);
};

}  // namespace sim

#endif
