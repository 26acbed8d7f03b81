#include "player/timer.h"

#include "platform/platform.h"
#include "player/sequencer.h"
#include "player/state.h"

// 8253/8254 programmable interval timer. Counter 0 drives IRQ0; its input clock is about
// 1,193,182 Hz, so the normal divisor of 65,536 gives about 18.2 interrupts a second.
static constexpr uint16_t PitCounter0 = 0x40;
static constexpr uint16_t PitMode = 0x43;
// Mode register: counter 0 (bits 7-6 = 00), low byte then high byte (bits 5-4 = 11),
// mode 3 square wave (bits 3-1 = 011), binary counting (bit 0 = 0).
static constexpr uint8_t PitCounter0SquareWave = 0x36;

// 8259 interrupt controller command port; 0x20 there is a non-specific end of interrupt.
static constexpr uint16_t PicCommand = 0x20;
static constexpr uint8_t PicEndOfInterrupt = 0x20;

// 1,193,080 rather than the timer's 1,193,182 Hz: for 50 Hz both give the divisor 23,861 (0x5D35).
void SetTimerRate(uint16_t rate) {
    const uint16_t divisor = static_cast<uint16_t>(1193080UL / rate);
    PortOut8(PitMode, PitCounter0SquareWave);
    PortOut8(PitCounter0, static_cast<uint8_t>(divisor & 0xFF));
    PortOut8(PitCounter0, static_cast<uint8_t>(divisor >> 8));
    Player.TimerDivisor = divisor;
    Player.ChainAccumulator = 0;
}

// Divisor 0, which the timer counts as 65,536: the normal rate.
void ResetTimerRate() {
    PortOut8(PitMode, PitCounter0SquareWave);
    PortOut8(PitCounter0, 0x00);
    PortOut8(PitCounter0, 0x00);
}

// Runs with interrupts disabled from entry to exit and never enables them.
// ChainAccumulator gains TimerDivisor per interrupt; it wraps once per 65,536 input clocks, i.e.
// once per period of the normal 18.2 Hz timer, and exactly then the previous handler (which
// keeps the DOS time of day and acknowledges the interrupt itself) gets this interrupt.
void TimerInterrupt() {
    Player.ChainAccumulator = static_cast<uint16_t>(Player.ChainAccumulator + Player.TimerDivisor);
    const bool wrapped = Player.ChainAccumulator < Player.TimerDivisor;
    PlayerTick();
    if (Player.TimerFast == 0 || wrapped) {
        ChainInterrupt(Player.OldTimerVector);
        return;
    }
    PortOut8(PicCommand, PicEndOfInterrupt);
}
