/*
 * Runs the player on a fresh machine and reports each OPL2 write, tagged with the number of timer
 * interrupts taken so far. The interrupt observer counts ticks and throws to stop idling once the
 * asked number is reached.
 */
#include "app/session/module_trace.h"

#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "player/player.h"
#include "player/state.h"

namespace kov {

namespace {

// Thrown where the (N+1)-th interrupt would be taken: the trace has its N ticks.
struct TicksDone {};

}  // namespace

unsigned TraceModule(const std::vector<std::uint8_t>& memory, const TraceRequest& request) {
    sim::Machine machine(sim::MachineOptions{.opl_present = request.opl_present});
    sim::MachineScope scope(machine);

    bool recording = false;
    bool counting = false;
    unsigned long tick = 0;
    machine.opl2().set_listener([&](sim::Ticks, std::uint8_t reg, std::uint8_t value) {
        if (recording && request.on_write) request.on_write(tick, reg, value);
    });
    machine.set_irq_observer([&](int irq) {
        if (irq != 0 || !counting) return;
        // With ticks = 2, the third timer interrupt throws before its handler runs, so writes are
        // tagged 0, 1 and 2.
        if (tick == request.ticks) {
            counting = false;
            throw TicksDone{};
        }
        ++tick;
    });

    unsigned status = StartStarted;
    try {
        Player = PlayerState{};
        InstallPlayer();
        recording = true;
        status = StartModule(memory.data());
        if (status == StartStarted) {
            counting = request.ticks > 0;
            try {
                while (counting) machine.IdleUntilInterrupt();
            } catch (const TicksDone&) {
            }
        }
        // Recording stops before ExitProgram, so writes made by the exit hook are not reported.
        recording = false;
        ExitProgram(status == StartStarted ? 0 : 1);  // runs the player's exit hook
    } catch (const sim::ProgramEnded&) {
    }
    return status;
}

}  // namespace kov
