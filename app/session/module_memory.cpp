/*
 * Builds the fixed-size block a module is played from, and turns StartModule's refusal codes into
 * text for messages.
 */
#include "app/session/module_memory.h"

#include <algorithm>

#include "player/module.h"
#include "player/state.h"

namespace kov {

// The header's constants stand for the player's own codes, and this stops the build if they ever
// differ.
static_assert(ModuleStarted == StartStarted && ModuleNoOpl == StartNoOpl);

std::vector<std::uint8_t> ModuleMemory(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> memory(MaxModuleSize + 1, 0);
    // A longer file is cut to MaxModuleSize bytes; a 100-byte file fills bytes 0-99 and leaves the
    // rest zero.
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), MaxModuleSize), memory.begin());
    return memory;
}

const char* StartStatusReason(unsigned status) {
    switch (status) {
        case StartNoOpl:
            return "no OPL2 answered at port 0x388, so the player did not start the module";
        case StartNotInstalled:
            return "the player is not installed";
        case StartBadSignature:
            return "not a KOV module: its first four bytes are not \"KOV \"";
        case StartBadVersion:
            return "the module's version is not 0x10, the one the player plays";
        default:
            return "the player refused the module for a reason it does not name";
    }
}

}  // namespace kov
