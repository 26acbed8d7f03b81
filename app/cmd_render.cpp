// kov render MODULE -o OUT [--seconds S] [--rate R]: the module's sound through the simulated
// PC's OPL2, as a WAV or FLAC file.
// kov opl-render SCRIPT -o OUT.wav: a register script rendered at the chip's native rate.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "app/audio_file.h"
#include "app/commands.h"
#include "app/module_file.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/opl2_audio.h"
#include "player/player.h"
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

constexpr double MaxSeconds = 600;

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

    sim::Machine machine;
    sim::MachineScope scope(machine);
    sim::Opl2Audio audio;
    machine.opl2().set_listener([&audio](sim::Ticks t, std::uint8_t r, std::uint8_t v) { audio.Write(t, r, v); });

    std::vector<std::int16_t> native;
    try {
        Player = PlayerState{};
        InstallPlayer();
        const sim::Ticks start = machine.now();
        const unsigned status = StartModule(memory.data());
        if (status != StartStarted) {
            std::fprintf(stderr, "kov render: %s: %s (status %u)\n", o.module.c_str(), StartStatusReason(status), status);
            return 1;
        }
        const double limit = o.seconds > 0 ? o.seconds : MaxSeconds;
        const sim::Ticks end_limit = start + static_cast<sim::Ticks>(limit * sim::MasterHz);
        Progress progress(limit);
        // One pass: until AdvanceOrder arrives at an order position that has been played. A line
        // tick moved the order on when it ended on line 0 or took a pattern break (countdown = Speed).
        std::set<std::uint16_t> played{Player.OrderPos};
        sim::Ticks end = end_limit;
        while (machine.now() < end_limit) {
            const bool line_due = Player.TickCountdown == 0;
            machine.IdleUntilInterrupt();
            const bool advanced = line_due && (Player.CurrentLine == 0 || Player.TickCountdown == Player.Speed);
            if (o.seconds == 0 && advanced && !played.insert(Player.OrderPos).second) {
                end = machine.now();
                break;
            }
            progress.Show(sim::TicksToSeconds(machine.now() - start));
        }
        progress.Done();
        audio.RenderUntil(end);
        native = audio.TakeSamples();
        native.erase(native.begin(), native.begin() + static_cast<std::ptrdiff_t>(sim::Opl2Audio::FirstSampleAtOrAfter(start)));
        ExitProgram(0);
    } catch (const sim::ProgramEnded&) {
    } catch (const sim::MachineFault& e) {
        std::fprintf(stderr, "kov render: %s: the simulated machine failed: %s\n", o.module.c_str(), e.what());
        return 3;
    }
    try {
        WriteAudioFile(o.output, Resample(native, synth::NativeRateHz, o.rate), o.rate);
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
        ->check(CLI::Range(0.001, MaxSeconds));
    render->add_option("--rate", o->rate, "Sample rate of the file")->capture_default_str()->check(CLI::Range(8000, 384000));
    render->callback([o, &exit_code] { exit_code = RunRender(*o); });

    auto script = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* opl = app.add_subcommand("opl-render", "Render an OPL2 register script at the chip's native rate to WAV");
    opl->add_option("SCRIPT", script->first, "Register script")->required();
    opl->add_option("-o,--output", script->second, "Output file, .wav or .flac")->required();
    opl->callback([script, &exit_code] { exit_code = RunOplRender(script->first, script->second); });
}

}  // namespace kov
