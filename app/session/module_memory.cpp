#include "app/session/module_memory.h"

#include <algorithm>

#include "player/module.h"
#include "player/state.h"

namespace kov {

std::vector<std::uint8_t> ModuleMemory(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> memory(MaxModuleSize + 1, 0);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), MaxModuleSize), memory.begin());
    return memory;
}

const char* StartStatusReason(unsigned status) {
    switch (status) {
        case StartNoOpl:
            return "no OPL2 was found";
        case StartNotInstalled:
            return "the player is not installed";
        case StartBadSignature:
            return "not a KOV module (its first four bytes are not \"KOV \")";
        case StartBadVersion:
            return "unsupported module version (not 0x10)";
        default:
            return "unknown status";
    }
}

}  // namespace kov
