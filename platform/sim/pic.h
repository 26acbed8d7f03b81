// 8259A programmable interrupt controller (the master one; IRQ0-7 -> interrupts 0x08-0x0F).
//
//   port 0x20  write  OCW2: 0x20 = non-specific end of interrupt (clears the highest-priority
//                     in-service bit). Other command words are not modelled.
//              read   interrupt request register (the power-on OCW3 read selection)
//   port 0x21  read/write  interrupt mask register: bit n set = IRQn masked
//
// Requests are edge-triggered, as on the PC: an edge sets the request bit, several edges before
// the request is served count once. A request is delivered when it is not masked and no request
// of equal or higher priority (lower number) is in service; delivery moves it from the request
// to the in-service register, where it stays until the end of interrupt.
#ifndef KOV_PLATFORM_SIM_PIC_H
#define KOV_PLATFORM_SIM_PIC_H

#include <cstdint>

namespace sim {

class Pic {
  public:
    static constexpr std::uint16_t CommandPort = 0x20;
    static constexpr std::uint16_t MaskPort = 0x21;
    static constexpr std::uint8_t VectorBase = 0x08;

    void Raise(int irq) { request_ |= static_cast<std::uint8_t>(1u << irq); }
    // The IRQ that would be delivered now, or -1.
    int Pending() const;
    // The processor takes `irq`: request -> in service.
    void Acknowledge(int irq);

    std::uint8_t Read(std::uint16_t port) const;
    void Write(std::uint16_t port, std::uint8_t value);

    std::uint8_t mask() const { return mask_; }
    std::uint8_t in_service() const { return in_service_; }
    std::uint8_t request() const { return request_; }

  private:
    // What a PC BIOS leaves at boot: timer, keyboard, cascade and floppy enabled.
    std::uint8_t mask_ = 0xB8;
    std::uint8_t request_ = 0;
    std::uint8_t in_service_ = 0;
};

}  // namespace sim

#endif
