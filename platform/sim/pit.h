// 8254 programmable interval timer, counter 0 (the one wired to IRQ0).
//
//   port 0x40  counter 0 data: the divisor, in the byte order the mode register chose
//   port 0x43  mode register: bits 7-6 counter (0 here; 1 and 2 are not modelled),
//              bits 5-4 access (01 low byte, 10 high byte, 11 low then high; 00 latch: ignored),
//              bits 3-1 mode, bit 0 BCD (not modelled)
//
// Input clock 1,193,182 Hz (master / 12). A divisor of 0 counts as 65,536. In modes 2 and 3 the
// output has a rising edge every `divisor` input clocks, which raises IRQ0. Writing the mode
// register stops the counter; it starts again, from the full count, once the divisor is written
// completely. Other modes (one-shots) are not modelled: the counter then stays stopped.
// At power-on the BIOS has set counter 0 to mode 3 with divisor 65,536 (about 18.2 Hz).
#ifndef KOV_PLATFORM_SIM_PIT_H
#define KOV_PLATFORM_SIM_PIT_H

#include <cstdint>

#include "platform/sim/clock.h"

namespace sim {

class Pit {
  public:
    static constexpr std::uint16_t Counter0Port = 0x40;
    static constexpr std::uint16_t ModePort = 0x43;

    Pit() { Load(0); }

    void Write(std::uint16_t port, std::uint8_t value, Ticks now);
    // Counter reads (latches) are not needed by anything here; the bus floats.
    std::uint8_t Read(std::uint16_t) const { return 0xFF; }

    bool running() const { return running_; }
    // The effective divisor, 1..65,536.
    std::uint32_t divisor() const { return divisor_; }
    // Time of the next IRQ0 edge; only meaningful while running.
    Ticks next_edge() const { return next_edge_; }
    // Called by the machine once next_edge() has passed.
    void EdgeTaken() { next_edge_ += divisor_ * TicksPerPitClock; }

  private:
    void Load(Ticks now);

    std::uint8_t access_ = 3;  // low byte then high byte
    std::uint8_t mode_ = 3;
    bool expect_high_ = false;
    std::uint8_t low_ = 0;
    std::uint16_t count_ = 0;
    std::uint32_t divisor_ = 65536;
    bool running_ = false;
    Ticks next_edge_ = 0;
};

}  // namespace sim

#endif
