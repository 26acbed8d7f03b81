#include "platform/sim/bios.h"

#include "platform/sim/machine.h"

namespace sim {

void Bios::PowerOn(Machine& m) {
    m.RegisterCode(DummyIret, [] {});
    m.RegisterCode(TimerHandler, [&m] { TimerInterrupt(m); });
    for (std::uint32_t v = 0; v < 256; ++v) {
        const FarPtr h = v == 0x08 ? TimerHandler : DummyIret;
        m.WriteByte(v * 4, static_cast<std::uint8_t>(h.offset & 0xFF));
        m.WriteByte(v * 4 + 1, static_cast<std::uint8_t>(h.offset >> 8));
        m.WriteByte(v * 4 + 2, static_cast<std::uint8_t>(h.segment & 0xFF));
        m.WriteByte(v * 4 + 3, static_cast<std::uint8_t>(h.segment >> 8));
    }
}

std::uint32_t Bios::time_of_day(const Machine& m) const {
    return m.ReadWord(TimeOfDayAddress) | (static_cast<std::uint32_t>(m.ReadWord(TimeOfDayAddress + 2)) << 16);
}

void Bios::TimerInterrupt(Machine& m) {
    std::uint32_t ticks = m.bios().time_of_day(m) + 1;
    if (ticks >= 0x1800B0) {
        ticks = 0;
        m.WriteByte(MidnightAddress, 1);
    }
    m.WriteByte(TimeOfDayAddress, static_cast<std::uint8_t>(ticks));
    m.WriteByte(TimeOfDayAddress + 1, static_cast<std::uint8_t>(ticks >> 8));
    m.WriteByte(TimeOfDayAddress + 2, static_cast<std::uint8_t>(ticks >> 16));
    m.WriteByte(TimeOfDayAddress + 3, static_cast<std::uint8_t>(ticks >> 24));
    m.Interrupt(0x1C);
    m.Out8(Pic::CommandPort, 0x20);
}

}  // namespace sim
