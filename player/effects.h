// The note and effect engine: applies one channel entry of a line, loads instruments, and moves
// the running slides one step per tick. Runs inside the timer interrupt only.
#ifndef KOV_PLAYER_EFFECTS_H
#define KOV_PLAYER_EFFECTS_H

#include <stdint.h>

// PlayEvent's result when the entry requests no pattern break; otherwise it returns the target
// line, 0..63.
constexpr uint8_t NoPatternBreak = 0xFF;

uint8_t PlayEvent(uint8_t channel, uint8_t noteByte, uint8_t instrumentEffect, uint8_t parameter);
void LoadInstrument(uint8_t channel, uint8_t instrument);
void ApplyTickEffects();

#endif
