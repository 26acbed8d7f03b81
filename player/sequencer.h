// The sequencer: one step per timer tick while a module plays.
#ifndef KOV_PLAYER_SEQUENCER_H
#define KOV_PLAYER_SEQUENCER_H

void PlayerTick();
// Moves to the next order entry (following jumps) and its pattern; true when that pattern has
// line records.
bool AdvanceOrder();

#endif
