/*
 * Models the OPL2 port interface. Index-port writes select a register, and data-port writes store
 * into it. Register 0x04 goes to Control, and every data write goes to the listener. Each timer is
 * held only as the time of its next overflow. Read and Control call UpdateTimers first, so the
 * status flags catch up to the caller's time before they are read or changed.
 */
#include "platform/sim/opl2.h"

namespace sim {

std::uint8_t Opl2::Read(std::uint16_t port, Ticks now) {
    if (!present_) return 0xFF;
    if (port != IndexPort) return 0xFF;  // the data port is write-only
    UpdateTimers(now);
    const std::uint8_t irq = status_ != 0 ? 0x80 : 0x00;
    return static_cast<std::uint8_t>(irq | status_ | 0x06);
}

void Opl2::Write(std::uint16_t port, std::uint8_t value, Ticks now) {
    if (!present_) return;
    if (port == IndexPort) {
        index_ = value;
        return;
    }
    if (port != DataPort) return;
    regs_[index_] = value;
    if (index_ == 0x04) Control(value, now);
    if (listener_) listener_(now, index_, value);
}

void Opl2::Control(std::uint8_t value, Ticks now) {
    UpdateTimers(now);
    if (value & 0x80) {
        status_ = 0;
        return;
    }
    control_ = value;
    const bool start1 = value & 0x01;
    const bool start2 = value & 0x02;
    // A start bit on a timer that is already running keeps its schedule; only a change from
    // stopped to started reloads the preset.
    if (start1 && !t1_.running) Start(t1_, regs_[0x02], now);
    if (start2 && !t2_.running) Start(t2_, regs_[0x03], now);
    t1_.running = start1;
    t2_.running = start2;
}

void Opl2::Start(Timer& t, std::uint8_t preset, Ticks now) {
    t.next_overflow = now + (256 - preset) * t.step;
}

// Brings the flags up to `now`: every overflow that has passed sets the flag unless masked.
void Opl2::UpdateTimers(Ticks now) {
    for (Timer* t : {&t1_, &t2_}) {
        if (!t->running || now < t->next_overflow) continue;
        const std::uint8_t preset = regs_[t == &t1_ ? 0x02 : 0x03];
        const Ticks period = (256 - preset) * t->step;
        // Counts every overflow that has passed. With next overflow 100, period 50 and now 220:
        // 120 / 50 + 1 = 3 overflows, so the next overflow moves to 250.
        const Ticks overflows = (now - t->next_overflow) / period + 1;
        t->next_overflow += overflows * period;
        if (!(control_ & t->mask)) status_ |= t->flag;
    }
}

}  // namespace sim
