// The player's heartbeat and its place in the program's life: the interrupt 0x08 (IRQ0) handler,
// the timer rate, and the termination hook that gives everything back at the program's end.
#ifndef KOV_PLAYER_TIMER_H
#define KOV_PLAYER_TIMER_H

#include <stdint.h>

void UninstallPlayer();
void PlayerExitHook();
// Callers disable interrupts around these two; rate must be 19 Hz or more.
void SetTimerRate(uint16_t rate);
void ResetTimerRate();
// The body of the interrupt 0x08 handler (the platform's entry stub saves and restores state).
void TimerInterrupt();

#endif
