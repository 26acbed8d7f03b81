/*
 * Holds the request, mask and in-service bits of one 8259A. Raise sets a request, Pending picks
 * the one to deliver, Acknowledge moves it into service, and a 0x20 written to any port but the
 * mask port ends it.
 */
#include "platform/sim/pic.h"

namespace sim {

int Pic::Pending() const {
    for (int irq = 0; irq < 8; ++irq) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
        // The scan runs from IRQ0 upward, so an in-service bit stops it: with IRQ0 in service, a
        // request on IRQ1 waits.
        if (in_service_ & bit) return -1;  // this level or a higher one is being served
        if ((request_ & bit) && !(mask_ & bit)) return irq;
    }
    return -1;
}

void Pic::Acknowledge(int irq) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    request_ &= static_cast<std::uint8_t>(~bit);
    in_service_ |= bit;
}

std::uint8_t Pic::Read(std::uint16_t port) const {
    return port == MaskPort ? mask_ : request_;
}

void Pic::Write(std::uint16_t port, std::uint8_t value) {
    if (port == MaskPort) {
        mask_ = value;
        return;
    }
    if (value == 0x20) {  // non-specific EOI: the highest-priority level in service ends
        for (int irq = 0; irq < 8; ++irq) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
            if (in_service_ & bit) {
                in_service_ &= static_cast<std::uint8_t>(~bit);
                break;
            }
        }
    }
}

}  // namespace sim
