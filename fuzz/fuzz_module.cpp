// A module file as `kov trace` takes it: the structural check, and when it lets the file through,
// the player on a fresh simulated PC for a few hundred ticks.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/session/module_memory.h"
#include "format/module_check.h"
#include "fuzz/fuzz_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The command refuses an empty file and one over MaxModuleSize before the check sees it.
    if (size == 0 || size > MaxModuleSize) return -1;
    const std::span<const std::uint8_t> bytes(data, size);
    if (kov::CheckModule(bytes)) return 0;
    kovfuzz::TraceOutcome(kov::ModuleMemory(bytes), kovfuzz::FuzzTicks, false);
    return 0;
}
