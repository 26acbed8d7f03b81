#include "platform/sim/bios.h"

#include "platform/sim/machine.h"

namespace sim {

void Bios::PowerOn(Machine& m) {
    m.RegisterCode(DummyIret, [] {});
    m.RegisterCode(TimerHandler, [&m] { TimerInterrupt(m); });
    m.RegisterCode(KeyboardHandler, [&m] { KeyboardInterrupt(m); });
    m.RegisterCode(VideoService, [&m] { Video(m); });
    for (std::uint32_t v = 0; v < 256; ++v) {
        const FarPtr h = v == 0x08 ? TimerHandler
                         : v == 0x09 ? KeyboardHandler
                         : v == 0x10 ? VideoService
                                     : DummyIret;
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

void Bios::KeyboardInterrupt(Machine& m) {
    m.In8(0x60);
    m.Out8(Pic::CommandPort, 0x20);
}

void Bios::Video(Machine& m) {
    const std::uint8_t function = static_cast<std::uint8_t>(m.regs.ax >> 8);
    Vga& vga = m.vga();
    if (function == 0x00 && (m.regs.ax & 0x7F) == 0x03) {
        for (std::uint32_t a = 0; a < Vga::TextMemorySize; a += 2) {
            m.WriteByte(Vga::TextMemoryAddress + a, 0x20);
            m.WriteByte(Vga::TextMemoryAddress + a + 1, 0x07);
        }
        vga.set_crtc(0x08, 0x00);
        vga.set_crtc(0x0A, 0x0D);
        vga.set_crtc(0x0B, 0x0E);
        vga.set_crtc(0x0C, 0x00);
        vga.set_crtc(0x0D, 0x00);
        vga.set_crtc(0x0E, 0x00);
        vga.set_crtc(0x0F, 0x00);
        ++m.bios().mode_sets_;
    } else if (function == 0x01) {
        vga.set_crtc(0x0A, static_cast<std::uint8_t>(m.regs.cx >> 8));
        vga.set_crtc(0x0B, static_cast<std::uint8_t>(m.regs.cx & 0xFF));
    }
}

}  // namespace sim
