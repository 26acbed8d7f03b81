// A module source as kovmodc compiles it. Whatever it accepts must be a module the structural
// check lets through (its size included): the compiler is the format's own writer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "format/module_check.h"
#include "format/module_source.h"
#include "format/source_error.h"

namespace {

// The most source bytes kovmodc reads.
constexpr std::size_t MaxSourceBytes = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxSourceBytes) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> module;
    try {
        module = kovdata::CompileModule(text, "module.txt");
    } catch (const kovdata::SourceError&) {
        return 0;
    }
    if (const auto fault = kov::CheckModule(module)) {
        std::fprintf(stderr, "fuzz_module_source: compiled module refused at offset %zu: %s\n",
                     fault->offset, fault->what.c_str());
        std::abort();
    }
    return 0;
}
