// A module file for the commands that hand it to the player: read, checked, put in memory.
#ifndef KOV_APP_COMMANDS_MODULE_INPUT_H
#define KOV_APP_COMMANDS_MODULE_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace kov {

// Reads `path` through the bounded reader, runs the structural check and returns the module in
// the block the player reads (ModuleMemory). Throws io::Error for a file that cannot be read, is
// not a plain file or is larger than 65,536 bytes, and Failure (exit 2) for an empty file or one
// the check refuses ("FILE: offset N: fault").
std::vector<std::uint8_t> LoadModuleForPlayer(const std::string& path);

}  // namespace kov

#endif
