// The player's OPL2 writes, tick by tick: InstallPlayer and StartModule on a fresh simulated PC,
// then N timer interrupts.
#ifndef KOV_APP_SESSION_MODULE_TRACE_H
#define KOV_APP_SESSION_MODULE_TRACE_H

#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

struct TraceRequest {
    bool opl_present = true;
    unsigned long ticks = 0;  // timer interrupts to run after StartModule returned
    // Every OPL2 register write from the start of StartModule: `tick` is 0 for the writes made
    // inside StartModule and k for those of the k-th timer interrupt after it.
    std::function<void(unsigned long tick, std::uint8_t reg, std::uint8_t value)> on_write;
};

// Plays the module at `memory` (a block from ModuleMemory) and returns StartModule's status; when
// it refuses the module no interrupt is run. The player starts from a fresh state and its exit
// hook gives the machine back at the end. Ticks are counted where the interrupt is taken, so N
// holds even when the foreground never runs again. Throws sim::MachineFault (sim::InterruptStorm
// when the module's ticks outlast the timer's period).
unsigned TraceModule(const std::vector<std::uint8_t>& memory, const TraceRequest& request);

}  // namespace kov

#endif
