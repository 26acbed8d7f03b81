// The player's heartbeat: the interrupt 0x08 (IRQ0) handler and the timer rate.
#ifndef KOV_PLAYER_TIMER_H
#define KOV_PLAYER_TIMER_H

#include <stdint.h>

// Callers disable interrupts around these two; rate must be 19 Hz or more.
void SetTimerRate(uint16_t rate);
void ResetTimerRate();
// The body of the interrupt 0x08 handler (the platform's entry stub saves and restores state).
void TimerInterrupt();

#endif
