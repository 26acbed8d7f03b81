// The reference material in tests/opl-ref: register scripts, and for each the render a reference
// emulation made of it (NAME.txt beside NAME.ymfm.wav).
#ifndef KOV_TESTS_SYNTH_REFERENCE_RENDERS_H
#define KOV_TESTS_SYNTH_REFERENCE_RENDERS_H

#include <cstdint>
#include <filesystem>
#include <vector>

#include "synth/opl_script.h"

namespace synth_test {

// Every script in the reference folder, sorted by name. Throws std::runtime_error when the folder
// is missing or holds none.
std::vector<std::filesystem::path> ReferenceScripts();

// The script parsed (synth::ScriptError names the file and line of a fault).
synth::OplScript LoadReferenceScript(const std::filesystem::path& script);

// The reference render of a script: its NAME.ymfm.wav, read through libsndfile, which must be a
// mono 16-bit PCM WAV at the native rate. Throws std::runtime_error naming the file and what is
// wrong.
std::vector<std::int16_t> LoadReferenceRender(const std::filesystem::path& script);

}  // namespace synth_test

#endif
