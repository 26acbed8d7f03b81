// Machine time of the simulated PC.
//
// The unit is one period of the PC's 14.31818 MHz master crystal, from which the real machine
// derives its other clocks: the 8254 timer input is master / 12 (1,193,182 Hz) and an OPL2 card's
// 3.579545 MHz clock is master / 4, so one OPL2 output sample (72 chip cycles) is 288 units.
#ifndef KOV_PLATFORM_SIM_CLOCK_H
#define KOV_PLATFORM_SIM_CLOCK_H

#include <cstdint>

namespace sim {

using Ticks = std::uint64_t;

constexpr Ticks MasterHz = 14'318'180;
constexpr Ticks TicksPerPitClock = 12;
constexpr Ticks TicksPerOplCycle = 4;
constexpr Ticks TicksPerOplSample = 72 * TicksPerOplCycle;
// One ISA I/O bus cycle, wait states included: about 1 us.
constexpr Ticks TicksPerPortAccess = 14;

constexpr Ticks MillisecondsToTicks(std::uint64_t ms) {
    return ms * MasterHz / 1000;
}
constexpr double TicksToSeconds(Ticks t) {
    return static_cast<double>(t) / MasterHz;
}

}  // namespace sim

#endif
