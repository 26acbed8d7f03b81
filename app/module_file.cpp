#include "app/module_file.h"

#include "format/module_check.h"
#include "player/state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kov {

// Loads a module file for the host tools. ReadModuleFile turns every read failure into an error
// string instead of an exception. LoadModuleForPlayer adds the structural check and prints the
// message itself. ModuleMemory places the bytes in a zero-filled block of MaxModuleSize + 1 bytes.
ModuleFile ReadModuleFile(const std::string& path) {
    ModuleFile f;
    try {
        const std::string bytes = io::ReadInputFile(path, ModuleLimit);
        f.bytes.assign(bytes.begin(), bytes.end());
    } catch (const io::Error& e) {
        f.error = e.what();
        return f;
    }
    // ReadInputFile returns an empty string for an empty file without throwing, so emptiness is
    // checked here. The size limit has already been enforced by ModuleLimit.
    if (f.bytes.empty()) f.error = path + ": the file is empty";
    return f;
}

bool LoadModuleForPlayer(const std::string& command, const std::string& path, std::vector<std::uint8_t>& memory) {
    const ModuleFile file = ReadModuleFile(path);
    if (!file.error.empty()) {
        // file.error already names the path, so only the command is put in front of it.
        std::fprintf(stderr, "kov %s: %s\n", command.c_str(), file.error.c_str());
        return false;
    }
    if (const auto fault = CheckModule(file.bytes)) {
        std::fprintf(stderr, "kov %s: %s: offset %zu: %s\n", command.c_str(), path.c_str(), fault->offset,
                     fault->what.c_str());
        return false;
    }
    memory = ModuleMemory(file.bytes);
    return true;
}

const char* StartStatusReason(unsigned status) {
    switch (status) {
        case StartNoOpl: return "no OPL2 was found";
        case StartNotInstalled: return "the player is not installed";
        case StartBadSignature: return "not a KOV module (its first four bytes are not \"KOV \")";
        case StartBadVersion: return "unsupported module version (not 0x10)";
        default: return "unknown status";
    }
}

std::vector<std::uint8_t> ModuleMemory(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> memory(MaxModuleSize + 1, 0);
    // std::min keeps the copy inside the block for any input. A 100-byte file leaves bytes 100
    // through MaxModuleSize at zero.
    std::memcpy(memory.data(), bytes.data(), std::min<std::size_t>(bytes.size(), MaxModuleSize));
    return memory;
}

}  // namespace kov
