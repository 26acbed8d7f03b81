// kov render MODULE -o OUT [--seconds S] [--rate R]: the module's sound through the simulated
// PC's OPL2, as a WAV or FLAC file.
// kov opl-render SCRIPT -o OUT.wav: a register script rendered at the chip's native rate.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/io/audio_file.h"
#include "app/commands.h"
#include "app/module_file.h"
#include "app/module_render.h"
#include "app/opl_script_file.h"
#include "app/option_checks.h"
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

int RefusedByPlayer(const std::string& module, unsigned status) {
    std::fprintf(stderr, "kov render: %s: %s (status %u)\n", module.c_str(), StartStatusReason(status), status);
    return 1;
}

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

// One line on stderr for a render that stops at the cap of one pass.
void WarnPassCut(const std::string& module) {
    std::fprintf(stderr,
                 "kov render: %s: one pass of the song is longer than %.0f minutes; the render stops there "
                 "(--seconds asks for a length)\n",
                 module.c_str(), MaxPassSeconds / 60);
}

int RunRender(const RenderOptions& o) {
    CheckAudioOutputPath(o.output);  // before minutes of rendering, not after
    std::vector<std::uint8_t> memory;
    if (!LoadModuleForPlayer("render", o.module, memory)) return 2;
    ModuleSound sound;
    try {
        // One pass has a length known only by playing it: a quick pass without sound finds it,
        // so that the progress bar can be drawn against it.
        double total = o.seconds;
        if (total <= 0) {
            RenderRequest silent;
            silent.sound = false;
            const ModuleSound pass = RenderModule(memory.data(), silent);
            if (pass.status != StartStarted) return RefusedByPlayer(o.module, pass.status);
            total = pass.seconds;
        }
        Progress progress(total);
        RenderRequest request;
        request.seconds = o.seconds;
        request.progress = [&progress](double s) { progress.Show(s); };
        sound = RenderModule(memory.data(), request);
        progress.Done();
    } catch (const sim::InterruptStorm& e) {
        std::fprintf(stderr, "kov render: %s: the module's ticks outlast the timer's period and would hang a PC (%s)\n",
                     o.module.c_str(), e.what());
        return 3;
    } catch (const sim::MachineFault& e) {
        std::fprintf(stderr, "kov render: %s: the simulated machine failed: %s\n", o.module.c_str(), e.what());
        return 3;
    }
    if (sound.status != StartStarted) return RefusedByPlayer(o.module, sound.status);
    if (sound.pass_cut) WarnPassCut(o.module);
    WriteAudioFile(o.output, Resample(sound.samples, synth::NativeRateHz, o.rate), o.rate);
    return 0;
}

int RunOplRender(const std::string& script_path, const std::string& output) {
    try {
        const synth::OplScript script = LoadOplScript(script_path);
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
    render->add_option("-o,--output", o->output, "Output file, .wav or .flac; - writes WAV to standard output")
        ->required();
    render->add_option("--seconds", o->seconds,
                       "Length in seconds, up to 3600 (default: one pass of the song, at most 600)")
        ->check(SecondsFrom(0.001, MaxRenderSeconds));
    render->add_option("--rate", o->rate, "Sample rate of the file")
        ->capture_default_str()
        ->check(WholeNumberFrom(8000, 384000));
    render->callback([o, &exit_code] {
        try {
            exit_code = RunRender(*o);
        } catch (const io::Error& e) {
            std::fprintf(stderr, "kov render: %s\n", e.what());
            exit_code = 2;
        }
    });

    auto script = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* opl = app.add_subcommand("opl-render", "Render an OPL2 register script at the chip's native rate to WAV");
    opl->add_option("SCRIPT", script->first, "Register script, a plain file of at most 16 MiB")->required();
    opl->add_option("-o,--output", script->second, "Output file, .wav or .flac")->required();
    opl->callback([script, &exit_code] { exit_code = RunOplRender(script->first, script->second); });
}

}  // namespace kov
