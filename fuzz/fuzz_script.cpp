// A register script as `kov opl-render` reads it: parsed, and when it parses, rendered through a
// freshly reset chip. The render is cut to a short stretch: a script may ask for an hour of sound,
// and the time that takes is the renderer's speed, not a fault of the parser.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "synth/opl_script.h"

namespace {

// The most script bytes `kov opl-render` reads.
constexpr std::size_t MaxScriptBytes = 16u << 20;
// Samples rendered at most per input: about 80 ms at the native rate.
constexpr std::uint32_t FuzzSamples = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxScriptBytes) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    synth::OplScript script;
    try {
        script = synth::ParseOplScript(text, "fuzz.txt");
    } catch (const synth::ScriptError&) {
        return 0;
    }
    script.length = std::min(script.length, FuzzSamples);
    synth::RenderOplScript(script);
    return 0;
}
