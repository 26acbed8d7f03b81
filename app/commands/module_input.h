// A module file for the commands that hand it to the player: read, checked, put in memory.
#ifndef KOV_APP_COMMANDS_MODULE_INPUT_H
#define KOV_APP_COMMANDS_MODULE_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/session/machine_failure.h"

namespace kov {

// Reads `path` through the bounded reader, runs the structural check and returns the module in
// the block the player reads (ModuleMemory). Throws io::Error for a file that cannot be read, is
// not a plain file or is larger than 65,536 bytes, and Failure (exit 2) for an empty file or one
// the check refuses ("FILE: offset N: fault").
std::vector<std::uint8_t> LoadModuleForPlayer(const std::string& path);

// LoadModuleForPlayer, refusing as well (Failure, exit 2) a module that the player would not play
// for its signature or version: for the viewer, which plays its module without a word.
std::vector<std::uint8_t> LoadPlayableModule(const std::string& path);

// The Failure (exit 3) for a run of the module at `path` that the simulated machine could not
// finish; an interrupt storm is told as what it is for a module: ticks longer than the timer's
// period, which would hang a PC.
Failure MachineFailed(const std::string& path, const MachineFault& fault);

}  // namespace kov

#endif
