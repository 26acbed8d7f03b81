// OPL2 (YM3812) access: register writes with the chip's required waits, the presence test, the
// reset, and the channel routines that translate the player's units into register values.
//
// Ports: OplPort (0x388) write = register number, read = status; OplPort + 1 = value.
// The chip's registers are write-only; the ChannelState shadows are the player's only record of
// each channel's pitch, key state and level.
//
// LinearPitch: 16-bit unsigned, block * 344 + (F-number - 342), modulo 65,536. Each block spans
// 344 steps over F-numbers 342..685.
#ifndef KOV_PLAYER_OPL_H
#define KOV_PLAYER_OPL_H

#include <stdint.h>

void OplWrite(uint8_t reg, uint8_t value);
void OplWriteSlow(uint8_t reg, uint8_t value);
uint8_t OplReadStatus();
void OplReset();
void OplDetect();

// The channel routines take a channel number 0..8, which they do not check.
uint16_t GetChannelPitch(uint8_t channel);
void SetChannelPitch(uint8_t channel, uint16_t pitch);
void SetChannelVolume(uint8_t channel, uint8_t volume);
void RefreshChannelVolume(uint8_t channel);

#endif
