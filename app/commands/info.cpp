// kov info MODULE [--json]: what a module is, read from its bytes (header, instruments, order list,
// patterns, effects, the rules it breaks with their offsets), and the length of one pass of its
// song as the player plays it on the simulated PC. The report is printed also for a module that
// is refused, and the refusal after it on standard error (exit 2).
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/info_report.h"
#include "app/commands/module_input.h"
#include "app/io/checked_stdout.h"
#include "app/session/machine_failure.h"
#include "app/session/module_memory.h"
#include "app/session/module_render.h"
#include "format/module_info.h"

namespace kov {

namespace {

struct InfoOptions {
    std::string module;
    bool json = false;
};

// One pass as `kov render` finds it: the player alone, until it is about to read the first line
// at an order position it has played. The render hears its progress at every timer interrupt
// that plays a tick, so counting the calls counts the pass's ticks.
unsigned MeasurePass(std::span<const std::uint8_t> bytes, PassLength& pass) {
    const std::vector<std::uint8_t> memory = ModuleMemory(bytes);
    RenderRequest request;
    request.sound = false;
    request.progress = [&pass](double) { ++pass.ticks; };
    const ModuleSound sound = RenderModule(memory.data(), request);
    if (sound.status != ModuleStarted) return sound.status;
    pass.measured = true;
    pass.seconds = sound.seconds;
    pass.cut = sound.pass_cut;
    pass.limit_seconds = MaxPassSeconds;
    return ModuleStarted;
}

int RunInfo(const InfoOptions& o) {
    // A file that is no module (nor its source) has nothing to describe: refused as by every
    // command. A module that is refused is described as far as its bytes go, the refusal last.
    const std::vector<std::uint8_t> bytes = ReadModuleFile(o.module);
    const ModuleInfo info = DescribeModule(bytes);
    const std::optional<std::string> refusal = ModuleRefusal(bytes);

    PassLength pass;
    unsigned status = ModuleStarted;
    std::optional<Failure> machine_failure;
    if (!refusal) {
        try {
            status = MeasurePass(bytes, pass);
        } catch (const MachineFault& e) {
            machine_failure = MachineFailed(o.module, e);
        }
    }
    io::WriteStdout(o.json ? InfoJson(o.module, info, pass) : InfoText(o.module, info, pass));
    io::FlushStdout();
    if (refusal) throw Failure(2, o.module + ": " + *refusal);
    if (status != ModuleStarted) throw PlayerRefused(o.module, status);
    if (machine_failure) throw *machine_failure;
    return 0;
}

}  // namespace

CommandRun SetUpInfo(CLI::App& cmd) {
    auto o = std::make_shared<InfoOptions>();
    cmd.description(
        "Tell what MODULE is: header, instruments, order list, patterns, effects, the length of "
        "one pass and every rule it breaks. The report lists at most " +
        std::to_string(MaxListedInstruments) + " instruments, " +
        std::to_string(MaxListedDescriptionLines) + " lines of the description (the JSON has it " +
        "whole) and " + std::to_string(MaxListedRules) +
        " rules played in a defined way (the first by offset; a refusal always), and says how "
        "many more there are (\"and N more\"; in JSON instruments_left_out and "
        "broken_rules_left_out); patterns that share an offset are described once");
    cmd.add_option("MODULE", o->module,
                   "A KOV module (at most 65,536 bytes) or its text source (at most 1 MiB)")
        ->required();
    cmd.add_flag("--json", o->json, "Write the report as JSON");
    cmd.footer(
        "Examples:\n"
        "  kov info song.kov\n"
        "  kov info song.kov --json > song.json");
    return [o] { return RunInfo(*o); };
}

}  // namespace kov
