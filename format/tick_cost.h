// How much of the timer's period one tick of a module takes on the chip's bus.
//
// Every OPL2 write the player makes is 30 port accesses (register number, 6 status reads, value,
// 22 status reads), about 1 us each on the ISA bus, and the timer interrupt runs with interrupts
// off. A tick whose writes outlast the timer's period finds the next request pending when it
// returns: the foreground never runs again and the PC hangs. The heaviest tick is a line tick (the
// tick that reads a line record): between lines only running slides write, at most 5 writes per
// channel.
#ifndef KOV_FORMAT_TICK_COST_H
#define KOV_FORMAT_TICK_COST_H

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kov {

// An OPL2 write: 30 accesses of 14 cycles of the PC's 14.31818 MHz crystal (0.978 us) each.
constexpr double OplWriteMicroseconds = 30 * 14 / 14.31818;

// The most OPL2 writes one tick may make and still end within the timer's period: 23,861 or 65,536
// cycles of the 1,193,182 Hz timer (50 ticks a second, or the normal 18.2).
constexpr std::size_t MaxTickWrites(bool normal_rate) {
    const double period_us = (normal_rate ? 65536.0 : 23861.0) / 1.193182;
    return static_cast<std::size_t>(period_us / OplWriteMicroseconds);
}

// The OPL2 writes of the tick that plays the line record at `record` (its line byte): the entries
// up to and including one that breaks the pattern, then the slides those entries start.
// `defined` holds the instrument numbers the module defines (loading one is 11 writes). The
// record must lie wholly within `module` (the structural check has seen to that).
std::size_t LineTickWrites(std::span<const std::uint8_t> module, std::size_t record,
                           const std::bitset<32>& defined);

}  // namespace kov

#endif
