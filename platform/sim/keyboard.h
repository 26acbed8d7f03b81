// The keyboard controller's data port, 0x60, fed by a schedule of bytes from the keyboard.
//
//   port 0x60  read   the byte the controller holds: the keyboard's most recent byte. Reading
//                     does not wait; with nothing new it returns the same byte again. Bytes that
//                     arrive faster than they are read wait in the keyboard and are handed out one
//                     per read, in the order sent.
//   port 0x64  read   status: bit 0 set while a byte that has not been read is waiting
//
// Each arriving byte raises IRQ1 (masked at the 8259 while the viewer runs). Until the first
// byte arrives the port reads 0x00.
#ifndef KOV_PLATFORM_SIM_KEYBOARD_H
#define KOV_PLATFORM_SIM_KEYBOARD_H

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/sim/clock.h"

namespace sim {

class Keyboard {
  public:
    static constexpr std::uint16_t DataPort = 0x60;
    static constexpr std::uint16_t StatusPort = 0x64;

    // Bytes the keyboard sends at the given times (kept in time order).
    void Schedule(Ticks at, std::uint8_t byte);
    // Moves the bytes sent by `now` into the controller; returns how many arrived.
    int Arrive(Ticks now);
    // Time of the next scheduled byte, or 0 with none left.
    Ticks next_arrival() const { return schedule_.empty() ? 0 : schedule_.front().first; }

    std::uint8_t Read(std::uint16_t port);

  private:
    std::deque<std::pair<Ticks, std::uint8_t>> schedule_;
    std::deque<std::uint8_t> waiting_;
    std::uint8_t latest_ = 0x00;
};

}  // namespace sim

#endif
