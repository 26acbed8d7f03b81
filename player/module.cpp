/*
 * Reads the playing module's bytes and little-endian words at offsets from Player.ModuleBase.
 */
#include "player/module.h"

#include "player/state.h"

uint8_t ModuleByte(uint16_t offset) {
    return Player.ModuleBase[offset];
}

uint16_t ModuleWord(uint16_t offset) {
    // At offset 0xFFFF the high byte wraps to offset 0.
    return static_cast<uint16_t>(ModuleByte(offset) |
                                 (ModuleByte(static_cast<uint16_t>(offset + 1)) << 8));
}
