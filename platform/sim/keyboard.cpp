/*
 * Queues bytes the keyboard sends in time order. Arrive moves the bytes that are due into the
 * controller, and Read hands them out one at a time.
 */
#include "platform/sim/keyboard.h"

#include <algorithm>

namespace sim {

void Keyboard::Schedule(Ticks at, std::uint8_t byte) {
    // upper_bound places a new byte after others with the same time, so bytes scheduled for one
    // moment keep the order they were given.
    const auto pos = std::upper_bound(schedule_.begin(), schedule_.end(), at,
                                      [](Ticks t, const auto& e) { return t < e.first; });
    schedule_.insert(pos, {at, byte});
}

int Keyboard::Arrive(Ticks now) {
    int n = 0;
    while (!schedule_.empty() && schedule_.front().first <= now) {
        waiting_.push_back(schedule_.front().second);
        schedule_.pop_front();
        ++n;
    }
    return n;
}

std::uint8_t Keyboard::Read(std::uint16_t port) {
    if (port == StatusPort) return waiting_.empty() ? 0x00 : 0x01;
    if (!waiting_.empty()) {
        latest_ = waiting_.front();
        waiting_.pop_front();
    }
    return latest_;
}

}  // namespace sim
