// kov trace MODULE [--ticks N]: every OPL2 register write the player makes, tick by tick.
//
// Runs InstallPlayer and StartModule on the simulated PC and then lets N timer interrupts
// happen. Each write is one line "T RR VV": T is 0 inside StartModule and k during the k-th timer
// interrupt after it returned; RR and VV in two lowercase hex digits.
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/io/checked_stdout.h"
#include "app/module_file.h"
#include "app/option_checks.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "player/player.h"
#include "player/state.h"

namespace kov {

namespace {

// The most timer interrupts one trace runs: about 5.5 hours of music at 50 ticks a second.
constexpr unsigned long MaxTraceTicks = 1'000'000;

struct TraceOptions {
    std::string module;
    unsigned long ticks = 500;
    bool no_opl = false;
};

// Thrown where the (N+1)-th interrupt would be taken: the trace has its N ticks.
struct TicksDone {};

int RunTrace(const TraceOptions& o) {
    std::vector<std::uint8_t> memory;
    if (!LoadModuleForPlayer("trace", o.module, memory)) return 2;

    sim::Machine machine(sim::MachineOptions{.opl_present = !o.no_opl});
    sim::MachineScope scope(machine);

    std::string out;
    bool recording = false;
    bool counting = false;
    unsigned long tick = 0;
    machine.opl2().set_listener([&](sim::Ticks, std::uint8_t reg, std::uint8_t value) {
        if (!recording) return;
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lu %02x %02x\n", tick, reg, value);
        out.append(line, static_cast<std::size_t>(n));
        if (out.size() > (1 << 16)) {
            io::WriteStdout(out);
            out.clear();
        }
    });
    // Ticks are counted where the interrupt is taken, so that N holds even when the foreground
    // never runs again (a module whose ticks outlast the timer's period).
    machine.set_irq_observer([&](int irq) {
        if (irq != 0 || !counting) return;
        if (tick == o.ticks) {
            counting = false;
            throw TicksDone{};
        }
        ++tick;
    });

    int code = 0;
    try {
        InstallPlayer();
        recording = true;
        const unsigned status = StartModule(memory.data());
        if (status == StartStarted) {
            counting = o.ticks > 0;
            try {
                while (counting) machine.IdleUntilInterrupt();
            } catch (const TicksDone&) {
            }
        } else {
            code = 1;
        }
        recording = false;
        io::WriteStdout(out);
        io::FlushStdout();
        if (code != 0) {
            std::fprintf(stderr, "kov trace: %s: %s (status %u)\n", o.module.c_str(), StartStatusReason(status),
                         status);
        }
        ExitProgram(static_cast<std::uint8_t>(code));  // runs the player's exit hook
    } catch (const sim::ProgramEnded&) {
    } catch (const sim::InterruptStorm& e) {
        io::WriteStdout(out);
        std::fprintf(stderr,
                     "kov trace: %s: the module's ticks outlast the timer's period and would hang a PC "
                     "(%s)\n",
                     o.module.c_str(), e.what());
        return 3;
    } catch (const sim::MachineFault& e) {
        io::WriteStdout(out);
        std::fprintf(stderr, "kov trace: %s: the simulated machine failed: %s\n", o.module.c_str(), e.what());
        return 3;
    }
    return code;
}

}  // namespace

void AddTraceCommand(CLI::App& app, int& exit_code) {
    auto o = std::make_shared<TraceOptions>();
    CLI::App* cmd = app.add_subcommand(
        "trace", "Play MODULE on the simulated PC and print every OPL2 register write as 'T RR VV'");
    cmd->add_option("MODULE", o->module, "KOV module file")->required();
    cmd->add_option("--ticks", o->ticks, "Number of timer interrupts to run after the start")
        ->capture_default_str()
        ->check(WholeNumberFrom(0, MaxTraceTicks));
    cmd->add_flag("--no-opl", o->no_opl, "Simulate a PC without an OPL2 card");
    cmd->callback([o, &exit_code] {
        try {
            exit_code = RunTrace(*o);
        } catch (const io::Error& e) {
            std::fprintf(stderr, "kov trace: %s\n", e.what());
            exit_code = 2;
        }
    });
}

}  // namespace kov
