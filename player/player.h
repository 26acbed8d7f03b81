// The module player as the rest of the program uses it: three operations, called in this order.
#ifndef KOV_PLAYER_PLAYER_H
#define KOV_PLAYER_PLAYER_H

#include <stdint.h>

// Once, before StartModule: tests for an OPL2 (and resets it), takes over interrupt 0x08 and
// heads the termination-hook chain with PlayerExitHook. Does nothing when already installed.
void InstallPlayer();

// Makes the module at `module` the one that plays, from order position 0, line 0. The caller keeps
// the module in memory, unchanged, for as long as it plays. Returns a StartStatus:
// 0 started, 1 no OPL2 found, 2 player not installed, 3 bad signature, 4 unsupported version.
uint8_t StartModule(const uint8_t* module);

// Stops playing and silences the chip. Harmless when nothing plays.
void StopModule();

// The way back, which the program's end takes by itself: PlayerExitHook is the termination hook
// InstallPlayer puts in place (it stops the music and uninstalls); UninstallPlayer gives interrupt
// 0x08 and the normal timer rate back.
void PlayerExitHook();
void UninstallPlayer();

#endif
