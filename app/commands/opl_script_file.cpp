/*
 * Reads a register script file within MaxScriptBytes and parses it, so a caller catches only
 * synth::ScriptError for any fault.
 */
#include "app/commands/opl_script_file.h"

#include "app/io/input_file.h"

namespace kov {

synth::OplScript LoadOplScript(const std::string& path) {
    std::string text;
    try {
        text = io::ReadInputFile(path, {MaxScriptBytes, "the most a register script may be"});
    } catch (const io::Error& e) {
        throw synth::ScriptError(e.what());
    }
    return synth::ParseOplScript(text, path);
}

}  // namespace kov
