// Register scripts as files: read through the bounded reader, parsed by the synthesizer's parser.
#ifndef KOV_APP_COMMANDS_OPL_SCRIPT_FILE_H
#define KOV_APP_COMMANDS_OPL_SCRIPT_FILE_H

#include <cstddef>
#include <string>

#include "synth/opl_script.h"

namespace kov {

// The largest script file read: 16 MiB, some 1.3 million writes, far more than an hour of music
// needs.
inline constexpr std::size_t MaxScriptBytes = 16u << 20;

// Reads and parses a script file. Throws synth::ScriptError ("PATH: reason") if the file cannot be
// read, is not a regular file, is larger than MaxScriptBytes, or is malformed.
synth::OplScript LoadOplScript(const std::string& path);

}  // namespace kov

#endif
