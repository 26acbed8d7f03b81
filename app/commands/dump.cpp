// kov dump MODULE -o SONG.txt: the module as the readable text that kovmodc compiles. A module laid
// out as the compiler lays it out compiles back to the same bytes; any other well-formed one to a
// module the player plays the same (see format/module_dump.h). A module that is refused, or that
// breaks a rule the player plays its way around, is not dumped (exit 2).
#include <memory>
#include <span>
#include <string>

#include "app/commands/command.h"
#include "app/io/atomic_file.h"
#include "app/io/input_file.h"
#include "format/module_check.h"  // MaxModuleSize, from the format's constants
#include "format/module_dump.h"

namespace kov {

namespace {

struct DumpOptions {
    std::string module;
    std::string output;
};

int RunDump(const DumpOptions& o) {
    const std::string file =
        io::ReadInputFile(o.module, {MaxModuleSize, "the most a module can be"});
    if (file.empty()) throw Failure(2, o.module + ": the file is empty");
    std::string text;
    try {
        text =
            DumpModule(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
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
    cmd.description("Write MODULE as the readable text that kovmodc compiles");
    cmd.add_option("MODULE", o->module, "KOV module file, at most 65,536 bytes")->required();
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
