// Reading a module file from disk for the host tools.
#ifndef KOV_APP_MODULE_FILE_H
#define KOV_APP_MODULE_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/io/input_file.h"
#include "player/module.h"

namespace kov {

constexpr io::InputLimit ModuleLimit{MaxModuleSize, "the most a module can be"};

struct ModuleFile {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when the file was read
};

// Reads `path` (io::ReadInputFile); an unreadable, empty or oversized file, or one that is not a
// regular file, gives an error message naming the file.
ModuleFile ReadModuleFile(const std::string& path);

// For the commands that hand a file to the player: reads it, runs the structural check, and on
// success fills `memory` (see ModuleMemory). On failure prints "kov COMMAND: FILE: ..." on stderr
// and returns false; the command then exits 2.
bool LoadModuleForPlayer(const std::string& command, const std::string& path, std::vector<std::uint8_t>& memory);

// What a StartStatus other than 0 means, for messages.
const char* StartStatusReason(unsigned status);

// A copy of the module in a 64 KiB block (zero beyond the file's end), so that no 16-bit offset
// from its first byte can leave host memory, whatever the module's contents.
std::vector<std::uint8_t> ModuleMemory(const std::vector<std::uint8_t>& bytes);

}  // namespace kov

#endif
