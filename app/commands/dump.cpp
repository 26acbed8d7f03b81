// kov dump MODULE -o SONG.txt: the module as the readable text that kov build (and kovmodc)
// compiles. A module laid out as the compiler lays it out compiles back to the same bytes; any
// other well-formed one to a module the player plays the same (see format/module_dump.h). A module
// that is refused, or that breaks a rule the player plays its way around, is not dumped (exit 2).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/io/atomic_file.h"
#include "app/io/output_path.h"
#include "format/module_dump.h"

namespace kov {

namespace {

struct DumpOptions {
    std::string module;
    std::string output;
};

// A dump is a module source: text, named as the sources are.
const io::OutputType SourceOutputType{"a module's text source", {".txt"}, "standard output"};

int RunDump(const DumpOptions& o) {
    io::CheckOutput(o.output, SourceOutputType, {o.module});
    const std::vector<std::uint8_t> module = ReadModuleFile(o.module);
    if (const std::optional<std::string> refusal = ModuleRefusal(module)) {
        throw Failure(2, o.module + ": " + *refusal);
    }
    std::string text;
    try {
        text = DumpModule(module);
    } catch (const ModuleDumpError& e) {
        throw Failure(2, o.module + ": offset " + std::to_string(e.offset()) + ": " + e.what());
    }
    io::WriteOutputFile(o.output,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return 0;
}

}  // namespace

CommandRun SetUpDump(CLI::App& cmd) {
    auto o = std::make_shared<DumpOptions>();
    cmd.description("Write MODULE as the readable text that kov build compiles back");
    cmd.add_option("MODULE", o->module,
                   "A KOV module (at most 65,536 bytes) or its text source (at most 1 MiB)")
        ->required();
    cmd.add_option("-o,--output", o->output, "The text file to write; - for standard output")
        ->type_name("FILE")
        ->required();
    cmd.footer(
        "Examples:\n"
        "  kov dump song.kov -o song.txt   # to edit, and compile back\n"
        "  kov dump song.kov -o -          # on standard output");
    return [o] { return RunDump(*o); };
}

}  // namespace kov
