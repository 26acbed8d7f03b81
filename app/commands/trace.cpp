// kov trace MODULE [--ticks N] [--no-opl]: every OPL2 register write the player makes, tick by
// tick, one line "T RR VV": T is 0 inside StartModule and k during the k-th timer interrupt after
// it returned; RR and VV in two lowercase hex digits.
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/commands/option_checks.h"
#include "app/io/checked_stdout.h"
#include "app/session/machine_failure.h"
#include "app/session/module_memory.h"
#include "app/session/module_trace.h"

namespace kov {

namespace {

// The most timer interrupts one trace runs: about 5.5 hours of music at 50 ticks a second.
constexpr unsigned long MaxTraceTicks = 1'000'000;

struct TraceOptions {
    std::string module;
    unsigned long ticks = 500;
    bool no_opl = false;
};

int RunTrace(const TraceOptions& o) {
    const std::vector<std::uint8_t> memory = LoadModuleForPlayer(o.module);
    std::string out;
    TraceRequest request;
    request.opl_present = !o.no_opl;
    request.ticks = o.ticks;
    request.on_write = [&out](unsigned long tick, std::uint8_t reg, std::uint8_t value) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lu %02x %02x\n", tick, reg, value);
        out.append(line, static_cast<std::size_t>(n));
        if (out.size() > (1 << 16)) {
            io::WriteStdout(out);
            out.clear();
        }
    };
    unsigned status = ModuleStarted;
    try {
        status = TraceModule(memory, request);
    } catch (const MachineFault& e) {
        io::WriteStdout(out);
        throw MachineFailed(o.module, e);
    }
    io::WriteStdout(out);
    io::FlushStdout();
    if (status != ModuleStarted) throw PlayerRefused(o.module, status);
    return 0;
}

}  // namespace

CommandRun SetUpTrace(CLI::App& cmd) {
    auto o = std::make_shared<TraceOptions>();
    cmd.description("Play MODULE on the simulated PC; print each OPL2 register write as 'T RR VV'");
    cmd.add_option("MODULE", o->module,
                   "A KOV module (at most 65,536 bytes) or its text source (at most 1 MiB)")
        ->required();
    cmd.add_option("--ticks", o->ticks, "Number of timer interrupts to run after the start")
        ->type_name("N")
        ->capture_default_str()
        ->check(WholeNumberFrom(0, MaxTraceTicks));
    cmd.add_flag("--no-opl", o->no_opl, "Simulate a PC without an OPL2 card");
    cmd.footer(
        "Examples:\n"
        "  kov trace song.kov                # the writes of the first 500 ticks\n"
        "  kov trace song.kov --ticks 100    # of the first 100\n"
        "  kov trace song.txt --ticks 100    # of a module's text source");
    return [o] { return RunTrace(*o); };
}

}  // namespace kov
