/*
 * Parses and renders a register script, rethrowing a ScriptError from either step as ScriptFailure
 * with the same message.
 */
#include "app/session/script_render.h"

#include "synth/opl_script.h"

namespace kov {

ScriptSound RenderRegisterScript(std::string_view text, const std::string& source) {
    try {
        const synth::OplScript script = synth::ParseOplScript(text, source);
        return ScriptSound{script.rate, synth::RenderOplScript(script)};
    } catch (const synth::ScriptError& e) {
        throw ScriptFailure(e.what());
    }
}

}  // namespace kov
