#include "fuzz/fuzz_trace.h"

#include <cstdio>

#include "app/session/machine_failure.h"
#include "app/session/module_trace.h"

namespace kovfuzz {

std::string TraceOutcome(const std::vector<std::uint8_t>& memory, unsigned long ticks) {
    std::string out;
    kov::TraceRequest request;
    request.ticks = ticks;
    request.on_write = [&out](unsigned long tick, std::uint8_t reg, std::uint8_t value) {
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lu %02x %02x\n", tick, reg, value);
        out.append(line, static_cast<std::size_t>(n));
    };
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
