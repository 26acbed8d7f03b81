// A module as the player is given it on the simulated PC, and what StartModule's refusals mean.
#ifndef KOV_APP_SESSION_MODULE_MEMORY_H
#define KOV_APP_SESSION_MODULE_MEMORY_H

#include <cstdint>
#include <span>
#include <vector>

namespace kov {

// A copy of the module in a block of MaxModuleSize + 1 bytes (zero beyond the file's end): the
// player reads at 16-bit offsets from the first byte, a word at most one byte past 0xFFFF, so
// nothing it reads can leave host memory, whatever the module's contents.
std::vector<std::uint8_t> ModuleMemory(std::span<const std::uint8_t> bytes);

// StartModule's status when the module plays; any other status is a refusal.
constexpr unsigned ModuleStarted = 0;
// StartModule's status when no OPL2 answered: the machine lacks the chip, the module is not at
// fault.
constexpr unsigned ModuleNoOpl = 1;

// What a StartStatus other than 0 means, in words for messages.
const char* StartStatusReason(unsigned status);

}  // namespace kov

#endif
