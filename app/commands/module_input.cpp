#include "app/commands/module_input.h"

#include <optional>
#include <span>

#include "app/commands/command.h"
#include "app/io/input_file.h"
#include "app/session/module_memory.h"
#include "format/module_check.h"

namespace kov {

Failure MachineFailed(const std::string& path, const MachineFault& fault) {
    if (dynamic_cast<const InterruptStorm*>(&fault) != nullptr) {
        return Failure(
            3, path +
                   ": the module's ticks leave the program too little of the processor; a PC "
                   "would hang or crawl (" +
                   fault.what() + ")");
    }
    return Failure(3, path + ": the simulated machine failed: " + fault.what());
}

namespace {

std::vector<std::uint8_t> LoadModule(const std::string& path, bool playable) {
    const std::string text = io::ReadInputFile(path, {MaxModuleSize, "the most a module can be"});
    if (text.empty()) throw Failure(2, path + ": the file is empty");
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    std::optional<ModuleFault> fault = CheckModule(bytes);
    if (!fault && playable) fault = CheckSignatureAndVersion(bytes);
    if (fault) {
        throw Failure(2, path + ": offset " + std::to_string(fault->offset) + ": " + fault->what);
    }
    return ModuleMemory(bytes);
}

}  // namespace

std::vector<std::uint8_t> LoadModuleForPlayer(const std::string& path) {
    return LoadModule(path, false);
}

std::vector<std::uint8_t> LoadPlayableModule(const std::string& path) {
    return LoadModule(path, true);
}

}  // namespace kov
