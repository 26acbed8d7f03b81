// A register script rendered by the synthesizer at the chip's native rate.
#ifndef KOV_APP_SESSION_SCRIPT_RENDER_H
#define KOV_APP_SESSION_SCRIPT_RENDER_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

// A malformed script; the message names the source and the line ("song.txt:12: ...").
class ScriptFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ScriptSound {
    unsigned rate = 0;  // the script's sample rate
    std::vector<std::int16_t> samples;
};

// Parses `text` (named `source` in messages) and renders it. Throws ScriptFailure.
ScriptSound RenderRegisterScript(std::string_view text, const std::string& source);

}  // namespace kov

#endif
