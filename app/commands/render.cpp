// kov render MODULE -o OUT [--seconds S] [--rate R]: the module's sound through the simulated
// PC's OPL2, as a WAV or FLAC file.
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/commands/option_checks.h"
#include "app/frontend/progress.h"
#include "app/io/audio_file.h"
#include "app/io/output_path.h"
#include "app/io/printable_text.h"
#include "app/session/machine_failure.h"
#include "app/session/module_memory.h"
#include "app/session/module_render.h"

namespace kov {

namespace {

struct RenderOptions {
    std::string module;
    std::string output;
    double seconds = 0;  // 0: one pass of the song
    // Checked from 8,000 to 384,000 by the --rate validator below; the chip's own samples are
    // resampled to it only at the end.
    int rate = 48000;
};

int RunRender(const RenderOptions& o) {
    io::CheckOutput(o.output, AudioOutputType, {o.module});  // before minutes of rendering
    // A module the player would refuse stops here, exit 2, before any rendering.
    const std::vector<std::uint8_t> memory = LoadModuleForPlayer(o.module);
    ModuleSound sound;
    try {
        // One pass has a length known only by playing it: a quick pass without sound finds it,
        // so that the progress bar can be drawn against it.
        double total = o.seconds;
        // Only when no --seconds was given: the sound-free pass also checks the start, so a
        // refused module fails before any progress bar is drawn.
        if (total <= 0) {
            RenderRequest silent;
            silent.sound = false;
            const ModuleSound pass = RenderModule(memory.data(), silent);
            if (pass.status != ModuleStarted) throw PlayerRefused(o.module, pass.status);
            total = pass.seconds;
        }
        Progress progress(total);
        RenderRequest request;
        request.seconds = o.seconds;
        // The callback holds progress by reference; both live until the end of the try block,
        // after the render returns.
        request.progress = [&progress](double s) { progress.Show(s); };
        sound = RenderModule(memory.data(), request);
        progress.Done();
    } catch (const MachineFault& e) {
        throw MachineFailed(o.module, e);
    }
    // With --seconds the silent pass is skipped, so this is the only check of the start in that
    // case.
    if (sound.status != ModuleStarted) throw PlayerRefused(o.module, sound.status);
    // A pass cut at MaxPassSeconds is still written; the warning names the path in printable form
    // and points to --seconds.
    if (sound.pass_cut) {
        std::fprintf(stderr,
                     "kov render: %s: one pass of the song is longer than %.0f minutes; the render "
                     "stops there (--seconds asks for a length)\n",
                     io::PrintableText(o.module).c_str(), MaxPassSeconds / 60);
    }
    // The render is at ChipRateHz; the file gets o.rate, 48,000 by default.
    WriteAudioFile(o.output, Resample(sound.samples, ChipRateHz, o.rate), o.rate);
    return 0;
}

}  // namespace

CommandRun SetUpRender(CLI::App& cmd) {
    auto o = std::make_shared<RenderOptions>();
    cmd.description("Play MODULE on the simulated PC and write its sound (WAV or FLAC)");
    cmd.add_option("MODULE", o->module,
                   "A KOV module (at most 65,536 bytes) or its text source (at most 1 MiB)")
        ->required();
    cmd.add_option("-o,--output", o->output,
                   "Output file, .wav or .flac; - writes WAV to standard output")
        ->type_name("FILE")
        ->required();
    cmd.add_option("--seconds", o->seconds,
                   "Length in seconds, up to 3600 (default: one pass of the song, at most 600)")
        ->type_name("SECONDS")
        ->check(SecondsFrom(0.001, MaxRenderSeconds));
    cmd.add_option("--rate", o->rate, "Sample rate of the file")
        ->type_name("HZ")
        ->capture_default_str()
        ->check(WholeNumberFrom(8000, 384000));
    cmd.footer(
        "Examples:\n"
        "  kov render song.kov -o song.wav                 # one pass of the song\n"
        "  kov render song.kov -o song.flac --seconds 30   # the first 30 s, as FLAC\n"
        "  kov render song.kov -o song.wav --rate 44100    # at 44,100 Hz");
    // The run shares o with the options CLI11 fills, so it sees the parsed values when it is
    // called after parsing.
    return [o] { return RunRender(*o); };
}

}  // namespace kov
