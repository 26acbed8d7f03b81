// The OPL2 (YM3812) register interface of an FM sound card at ports 0x388/0x389.
//
//   port 0x388  write  register number for the next data write
//               read   status: bit 7 IRQ (a timer flag is set), bit 6 timer 1 expired,
//                      bit 5 timer 2 expired; bits 2-1 read as 1 on an OPL2, bits 4, 3, 0 as 0
//   port 0x389  write  value of the register selected last
//
// 256 write-only registers. The ones that concern the interface itself:
//   0x02  timer 1 preset: counts up every 80 us (288 chip cycles), expires on passing 0xFF
//   0x03  timer 2 preset: the same every 320 us (1,152 chip cycles)
//   0x04  timer control: bit 7 resets both flags and IRQ (the other bits are then ignored),
//         bit 6 masks timer 1, bit 5 masks timer 2, bit 1 starts timer 2, bit 0 starts timer 1
// A masked timer keeps counting but does not set its flag. A running timer reloads its preset on
// every overflow. Everything else goes to the synthesizer, through the write listener.
//
// With no card in the machine the ISA bus floats: both ports read 0xFF and writes vanish.
#ifndef KOV_PLATFORM_SIM_OPL2_H
#define KOV_PLATFORM_SIM_OPL2_H

#include <array>
#include <cstdint>
#include <functional>

#include "platform/sim/clock.h"

namespace sim {

class Opl2 {
  public:
    static constexpr std::uint16_t IndexPort = 0x388;
    static constexpr std::uint16_t DataPort = 0x389;

    // Called for every register write, stamped with machine time.
    using WriteListener = std::function<void(Ticks, std::uint8_t reg, std::uint8_t value)>;

    explicit Opl2(bool present) : present_(present) {}

    std::uint8_t Read(std::uint16_t port, Ticks now);
    void Write(std::uint16_t port, std::uint8_t value, Ticks now);

    bool present() const { return present_; }
    std::uint8_t reg(std::uint8_t r) const { return regs_[r]; }
    void set_listener(WriteListener l) { listener_ = std::move(l); }

  private:
    struct Timer {
        Ticks step;         // one count
        std::uint8_t flag;  // its status bit
        std::uint8_t mask;  // its mask bit in register 0x04
        bool running = false;
        Ticks next_overflow = 0;
    };
    void UpdateTimers(Ticks now);
    void Control(std::uint8_t value, Ticks now);
    void Start(Timer& t, std::uint8_t preset, Ticks now);

    bool present_;
    std::uint8_t index_ = 0;
    std::uint8_t status_ = 0;   // bits 6 and 5
    std::uint8_t control_ = 0;  // register 0x04 as last written without bit 7
    std::array<std::uint8_t, 256> regs_{};
    Timer t1_{288 * TicksPerOplCycle, 0x40, 0x40};
    Timer t2_{1152 * TicksPerOplCycle, 0x20, 0x20};
    WriteListener listener_;
};

}  // namespace sim

#endif
