// `kov dump` then kovmodc: for a module the check accepts and the dump writes, the text must
// compile, and the module compiled from it must play exactly as the original (the same register
// writes tick by tick, the same status or fault).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/session/module_memory.h"
#include "format/module_check.h"
#include "format/module_dump.h"
#include "format/module_source.h"
#include "format/source_error.h"
#include "fuzz/fuzz_trace.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz_dump_roundtrip: %s\n--- dump ---\n%s\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > MaxModuleSize) return -1;
    const std::span<const std::uint8_t> bytes(data, size);
    if (kov::CheckModule(bytes)) return 0;
    std::string text;
    try {
        text = kov::DumpModule(bytes);
    } catch (const kov::ModuleDumpError&) {
        return 0;  // refused with an offset and a reason: exit 2 of `kov dump`
    }
    std::vector<std::uint8_t> back;
    try {
        back = kovdata::CompileModule(text, "dump.txt");
    } catch (const kovdata::SourceError& e) {
        Fault((std::string("the dump does not compile: ") + e.what()).c_str(), text);
    }
    if (kov::CheckModule(back)) Fault("the compiled dump fails the check", text);
    if (kovfuzz::TraceOutcome(kov::ModuleMemory(back), kovfuzz::FuzzTicks, true) !=
        kovfuzz::TraceOutcome(kov::ModuleMemory(bytes), kovfuzz::FuzzTicks, true)) {
        Fault("the compiled dump plays differently from the original", text);
    }
    return 0;
}
