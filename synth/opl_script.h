// Register scripts: a text record of OPL2 register writes stamped with native sample indexes,
// and the rendering of one into samples.
//
//   # comment (first character '#')
//   rate 49716             first non-comment line: the native rate, the only one accepted
//   length SAMPLES         second: how many samples to render
//   SAMPLE RR VV           every further line: at sample index SAMPLE (decimal, non-decreasing),
//                          write value VV to register RR (two hexadecimal digits each)
//
// A write with index n is applied before sample n is generated; writes with the same index are
// applied in file order. The chip starts from its reset state.
#ifndef KOV_SYNTH_OPL_SCRIPT_H
#define KOV_SYNTH_OPL_SCRIPT_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

struct ScriptWrite {
    std::uint32_t sample;
    std::uint8_t reg;
    std::uint8_t value;
};

struct OplScript {
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::vector<ScriptWrite> writes;
};

// The longest render a script may ask for: one hour at the native rate.
inline constexpr std::uint32_t MaxScriptLength = 3600u * 49716u;

// A malformed script. The message names the source and the line: "song.txt:12: ...".
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses script text; `source` names it in error messages (usually the file name).
OplScript ParseOplScript(std::string_view text, std::string_view source);

// Plays the script through a freshly reset chip: `length` samples at the native rate, as the DAC
// outputs them.
std::vector<std::int16_t> RenderOplScript(const OplScript& script);

}  // namespace synth

#endif
