// kov pack --screen ART --module MOD -o OUT.COM [--ice]: a DOS program that shows ART and plays
// MOD, made from the template built with the project (PACKED.COM) without a compiler.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/commands/screen_input.h"
#include "app/io/atomic_file.h"
#include "app/io/output_path.h"
#include "format/packed_template.h"
#include "format/packer.h"

namespace kov {

namespace {

struct PackOptions {
    std::string screen;
    std::string module;
    std::string output;
    bool ice = false;
};

// What pack writes: a DOS program, which DOS runs by its name's .COM.
const io::OutputType ProgramOutputType{"a DOS program", {".com"}, "standard output"};

int RunPack(const PackOptions& o) {
    const kovdata::ProgramTemplate* program = kovdata::PackedProgramTemplate();
    if (program == nullptr) {
        throw Failure(2,
                      "this kov was built without the DOS programs (the compiler could not make "
                      "16-bit code), so it has no program to pack into");
    }
    io::CheckOutput(o.output, ProgramOutputType, {o.screen, o.module});
    const LoadedScreen screen = LoadScreen(o.screen);
    // Checked as the player will walk it, and refused when the player would not play it.
    const std::vector<std::uint8_t> module = ReadModuleFile(o.module);
    if (const std::optional<std::string> refusal = ModuleRefusal(module)) {
        throw Failure(2, o.module + ": " + *refusal);
    }
    std::vector<std::uint8_t> packed;
    try {
        packed = kovdata::PackProgram(*program,
                                      std::span<const std::uint8_t, kovdata::PackedScreenBytes>(
                                          screen.cells.data(), kovdata::PackedScreenBytes),
                                      module, o.ice || screen.ice);
    } catch (const kovdata::PackError& e) {
        throw Failure(2, o.module + ": " + e.what());
    }
    io::WriteOutputFile(o.output, packed);
    return 0;
}

}  // namespace

CommandRun SetUpPack(CLI::App& cmd) {
    auto o = std::make_shared<PackOptions>();
    cmd.description(
        "Make a DOS program (.COM) that shows a picture and plays a module, as VIEWER.COM does");
    cmd.add_option("--screen", o->screen,
                   "The picture: .bin, .xb, .ans, .txt (picture source) or a 16,000-byte screen")
        ->type_name("FILE")
        ->required();
    cmd.add_option("--module", o->module, "The module: a KOV module, or its text source")
        ->type_name("FILE")
        ->required();
    cmd.add_option("-o,--output", o->output,
                   "The program to write, e.g. ART.COM; - for standard output")
        ->type_name("FILE")
        ->required();
    cmd.add_flag("--ice", o->ice,
                 "Show attribute bit 7 as a bright background instead of blink: the program turns "
                 "blink off at its start and on again at its end (chosen by itself when the "
                 "picture's SAUCE record says so)");
    cmd.footer(
        "Examples:\n"
        "  kov pack --screen art.ans --module song.kov -o ART.COM\n"
        "  kov pack --screen picture.txt --module song.kov -o ART.COM --ice\n"
        "  kov view --headless --screen art.ans --module song.kov   # the same, here");
    return [o] { return RunPack(*o); };
}

}  // namespace kov
