// kov render MODULE -o OUT [--seconds S] [--rate R]: the module's sound through the simulated
// PC's OPL2, as a WAV or FLAC file.
// kov opl-render SCRIPT -o OUT.wav: a register script rendered at the chip's native rate.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/audio_file.h"
#include "app/commands.h"
#include "app/module_file.h"
#include "app/module_render.h"
#include "platform/sim/machine.h"
#include "player/state.h"
#include "synth/opl_script.h"
#include "synth/ym3812.h"

namespace kov {

namespace {

struct RenderOptions {
    std::string module;
    std::string output;
    double seconds = 0;  // 0: one pass of the song
    int rate = 48000;
};

// Shows how far the render has come, on a terminal only.
class Progress {
public:
    explicit Progress(double total) : total_(total), on_(isatty(STDERR_FILENO)) {}
    void Show(double seconds) {
        if (!on_ || seconds < next_) return;
        next_ = seconds + 1;
        const int width = 30;
        const int filled = static_cast<int>(width * std::min(1.0, seconds / total_));
        std::fprintf(stderr, "\rrendering [%.*s%*s] %5.1f s", filled, "##############################",
                     width - filled, "", seconds);
    }
    void Done() {
        if (on_) std::fprintf(stderr, "\r%*s\r", 60, "");
    }

private:
    double total_;
    bool on_;
    double next_ = 0;
};

int RunRender(const RenderOptions& o) {
    std::vector<std::uint8_t> memory;
    if (!LoadModuleForPlayer("render", o.module, memory)) return 2;
    ModuleSound sound;
    try {
        Progress progress(o.seconds > 0 ? o.seconds : MaxRenderSeconds);
        sound = RenderModule(memory.data(), o.seconds, [&progress](double s) { progress.Show(s); });
        progress.Done();
    } catch (const sim::MachineFault& e) {
        std::fprintf(stderr, "kov render: %s: the simulated machine failed: %s\n", o.module.c_str(), e.what());
        return 3;
    }
    if (sound.status != StartStarted) {
        std::fprintf(stderr, "kov render: %s: %s (status %u)\n", o.module.c_str(), StartStatusReason(sound.status),
                     sound.status);
        return 1;
    }
    try {
        WriteAudioFile(o.output, Resample(sound.samples, synth::NativeRateHz, o.rate), o.rate);
    } catch (const AudioFileError& e) {
        std::fprintf(stderr, "kov render: %s\n", e.what());
        return 2;
    }
    return 0;
}

int RunOplRender(const std::string& script_path, const std::string& output) {
    try {
        const synth::OplScript script = synth::LoadOplScript(script_path);
        WriteAudioFile(output, synth::RenderOplScript(script), static_cast<int>(script.rate));
    } catch (const synth::ScriptError& e) {
        std::fprintf(stderr, "kov opl-render: %s\n", e.what());
        return 2;
    } catch (const AudioFileError& e) {
        std::fprintf(stderr, "kov opl-render: %s\n", e.what());
        return 2;
    }
    return 0;
}

}  // namespace

void AddRenderCommands(CLI::App& app, int& exit_code) {
    auto o = std::make_shared<RenderOptions>();
    CLI::App* render = app.add_subcommand("render", "Play MODULE on the simulated PC and write its sound (WAV or FLAC)");
    render->add_option("MODULE", o->module, "KOV module file")->required();
    render->add_option("-o,--output", o->output, "Output file, .wav or .flac")->required();
    render->add_option("--seconds", o->seconds,
                       "Length in seconds (default: one pass of the song, at most 600)")
        ->check(CLI::Range(0.001, MaxRenderSeconds));
    render->add_option("--rate", o->rate, "Sample rate of the file")->capture_default_str()->check(CLI::Range(8000, 384000));
    render->callback([o, &exit_code] { exit_code = RunRender(*o); });

    auto script = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* opl = app.add_subcommand("opl-render", "Render an OPL2 register script at the chip's native rate to WAV");
    opl->add_option("SCRIPT", script->first, "Register script")->required();
    opl->add_option("-o,--output", script->second, "Output file, .wav or .flac")->required();
    opl->callback([script, &exit_code] { exit_code = RunOplRender(script->first, script->second); });
}

}  // namespace kov
