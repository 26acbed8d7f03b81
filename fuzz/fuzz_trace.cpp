/*
 * Runs the module under TraceModule for a set number of ticks and folds the run into one string:
 * the four-byte write records, when asked for, then one line naming the status or fault that ended
 * it.
 */
#include "fuzz/fuzz_trace.h"

#include "app/session/machine_failure.h"
#include "app/session/module_trace.h"

namespace kovfuzz {

std::string TraceOutcome(const std::vector<std::uint8_t>& memory, unsigned long ticks,
                         bool with_writes) {
    std::string out;
    kov::TraceRequest request;
    request.ticks = ticks;
    if (with_writes) {
        request.on_write = [&out](unsigned long tick, std::uint8_t reg, std::uint8_t value) {
            // The tick keeps its low 16 bits, so tick 300 (0x12C) is stored as 0x2C, 0x01.
            const char write[4] = {static_cast<char>(tick & 0xFF), static_cast<char>(tick >> 8),
                                   static_cast<char>(reg), static_cast<char>(value)};
            out.append(write, sizeof write);
        };
    }
    try {
        out += "status " + std::to_string(kov::TraceModule(memory, request)) + "\n";
    } catch (const kov::InterruptStorm&) {
        out += "interrupt storm\n";
    } catch (const kov::MachineFault& e) {
        out += std::string("machine fault: ") + e.what() + "\n";
    }
    return out;
}

}  // namespace kovfuzz
