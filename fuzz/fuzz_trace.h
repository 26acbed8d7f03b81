// The player on a fresh simulated PC for a bounded number of ticks, as `kov trace` runs it, with
// every outcome the command can report folded into one comparable record.
#ifndef KOV_FUZZ_FUZZ_TRACE_H
#define KOV_FUZZ_FUZZ_TRACE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kovfuzz {

// A few seconds of music at the player's usual 50 ticks a second: enough for every effect to act,
// few enough that one input stays well under a millisecond of work per tick.
constexpr unsigned long FuzzTicks = 300;

// Runs the module block (from ModuleMemory) for `ticks` timer interrupts and returns StartModule's
// status or the kind of machine fault that ended the run (an interrupt storm or another fault is a
// defined outcome of a hostile module, exit 3 of `kov trace`, not a crash), after the register
// writes when `with_writes` asks for them: four bytes each, the tick (16 bits, little-endian), the
// register and the value. A module may make some 680 writes a tick, so they are kept as bytes
// rather than as the command's text.
std::string TraceOutcome(const std::vector<std::uint8_t>& memory, unsigned long ticks,
                         bool with_writes);

}  // namespace kovfuzz

#endif
