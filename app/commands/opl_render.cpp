// kov opl-render SCRIPT -o OUT.wav: a register script rendered at the chip's native rate, with no
// resampling, for comparison with reference renders of the chip.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/opl_script_file.h"
#include "app/io/audio_file.h"
#include "synth/opl_script.h"

namespace kov {

namespace {

struct OplRenderOptions {
    std::string script;
    std::string output;
};

int RunOplRender(const OplRenderOptions& o) {
    synth::OplScript script;
    std::vector<std::int16_t> samples;
    try {
        script = LoadOplScript(o.script);
        samples = synth::RenderOplScript(script);
    } catch (const synth::ScriptError& e) {
        throw Failure(2, e.what());
    }
    WriteAudioFile(o.output, samples, static_cast<int>(script.rate));
    return 0;
}

}  // namespace

CommandRun SetUpOplRender(CLI::App& cmd) {
    auto o = std::make_shared<OplRenderOptions>();
    cmd.description("Render an OPL2 register script at the chip's native rate to WAV");
    cmd.add_option("SCRIPT", o->script, "Register script, a plain file of at most 16 MiB")
        ->required();
    cmd.add_option("-o,--output", o->output, "Output file, .wav or .flac")->required();
    return [o] { return RunOplRender(*o); };
}

}  // namespace kov
