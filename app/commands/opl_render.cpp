// kov opl-render SCRIPT -o OUT.wav: a register script rendered at the chip's native rate, with no
// resampling, for comparison with reference renders of the chip.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/io/audio_file.h"
#include "app/io/input_file.h"
#include "app/io/output_path.h"
#include "app/session/script_render.h"

namespace kov {

namespace {

struct OplRenderOptions {
    std::string script;
    std::string output;
};

// The largest script file read: 16 MiB, some 1.3 million writes, far more than an hour of music
// needs.
constexpr std::size_t MaxScriptBytes = 16u << 20;

int RunOplRender(const OplRenderOptions& o) {
    io::CheckOutput(o.output, AudioOutputType, {o.script});
    const std::string text =
        io::ReadInputFile(o.script, {MaxScriptBytes, "the most a register script may be"});
    ScriptSound sound;
    try {
        sound = RenderRegisterScript(text, o.script);
    } catch (const ScriptFailure& e) {
        throw Failure(2, e.what());
    }
    WriteAudioFile(o.output, sound.samples, static_cast<int>(sound.rate));
    return 0;
}

}  // namespace

CommandRun SetUpOplRender(CLI::App& cmd) {
    auto o = std::make_shared<OplRenderOptions>();
    cmd.description("Render an OPL2 register script at the chip's native rate to WAV or FLAC");
    cmd.add_option("SCRIPT", o->script,
                   "Register script, a plain file of at most 16 MiB, whose 'length' asks for at "
                   "most one hour of sound (178,977,600 samples)")
        ->required();
    cmd.add_option("-o,--output", o->output, "Output file, .wav or .flac")
        ->type_name("FILE")
        ->required();
    cmd.footer(
        "SCRIPT is 'rate 49716', 'length N' (in samples), then one 'SAMPLE RR VV' line\n"
        "per register write, RR and VV in hex.\n"
        "\n"
        "Examples:\n"
        "  kov opl-render chip.txt -o chip.wav\n"
        "  kov opl-render chip.txt -o chip.flac");
    return [o] { return RunOplRender(*o); };
}

}  // namespace kov
