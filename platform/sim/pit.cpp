#include "platform/sim/pit.h"

namespace sim {

void Pit::Write(std::uint16_t port, std::uint8_t value, Ticks now) {
    if (port == ModePort) {
        if ((value >> 6) != 0) return;  // counters 1 and 2 are not modelled
        const std::uint8_t access = (value >> 4) & 3;
        if (access == 0) return;  // counter latch command
        access_ = access;
        mode_ = (value >> 1) & 7;
        if (mode_ >= 6) mode_ -= 4;  // 110 and 111 are modes 2 and 3
        expect_high_ = false;
        running_ = false;
        return;
    }
    if (port != Counter0Port) return;
    switch (access_) {
        case 1:
            count_ = value;
            break;
        case 2:
            count_ = static_cast<std::uint16_t>(value << 8);
            break;
        default:
            if (!expect_high_) {
                low_ = value;
                expect_high_ = true;
                return;  // the count is complete only with its high byte
            }
            expect_high_ = false;
            count_ = static_cast<std::uint16_t>(low_ | (value << 8));
            break;
    }
    Load(now);
}

void Pit::Load(Ticks now) {
    divisor_ = count_ == 0 ? 65536u : count_;
    running_ = mode_ == 2 || mode_ == 3;
    next_edge_ = now + divisor_ * TicksPerPitClock;
}

}  // namespace sim
