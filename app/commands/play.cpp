// kov play MODULE [--seconds S] [--loop] [--silent]: the module live, through the sound device,
// with the tracker view where standard input and output are a terminal, and otherwise one line per
// order position on standard output.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/commands/option_checks.h"
#include "app/frontend/sdl_audio.h"
#include "app/frontend/terminal_session.h"
#include "app/frontend/tracker_view.h"
#include "app/io/checked_stdout.h"
#include "app/session/live_play.h"
#include "app/session/machine_failure.h"
#include "app/session/module_memory.h"
#include "app/session/module_render.h"

namespace kov {

namespace {

struct PlayOptions {
    std::string module;
    double seconds = 0;  // 0: one pass of the song (endless with --loop)
    bool loop = false;
    bool silent = false;
    bool stats = false;
};

// "pos 3 pattern 5 0:12.4" each time play reaches an order position: the position counted from 1,
// as people count them, the pattern by its number in the module.
class PositionLines : public PlayControl {
  public:
    Action Poll(const LivePlayState& state) override {
        if (!shown_ || state.position.order_pos != last_) {
            shown_ = true;
            last_ = state.position.order_pos;
            const int minutes = static_cast<int>(state.seconds / 60);
            char line[64];
            std::snprintf(line, sizeof line, "pos %u pattern %u %d:%04.1f\n",
                          unsigned{state.position.order_pos} + 1, unsigned{state.position.pattern},
                          minutes, state.seconds - 60.0 * minutes);
            io::WriteStdout(line);
            io::FlushStdout();
        }
        return Action::None;
    }

  private:
    bool shown_ = false;
    std::uint16_t last_ = 0;
};

int RunPlay(const PlayOptions& o) {
    const std::vector<std::uint8_t> memory = LoadModuleForPlayer(o.module);
    std::unique_ptr<SdlAudio> audio;
    if (!o.silent) {
        try {
            audio = std::make_unique<SdlAudio>();
        } catch (const NoSoundDevice& e) {
            throw Failure(
                1, std::string("no sound device (") + e.what() + "); --silent plays without sound");
        }
    }
    LivePlayOptions options;
    options.stream.seconds = o.seconds;
    options.stream.loop = o.loop;
    // The device's own buffer comes on top of the queue: together under 50 ms.
    options.ahead_seconds = 0.025;
    // The view takes keys from the terminal as well: both ends must be one.
    std::unique_ptr<PlayControl> control;
    if (StdioIsTerminal()) {
        control = std::make_unique<TrackerView>(std::filesystem::path(o.module).filename());
    } else {
        control = std::make_unique<PositionLines>();
    }
    unsigned status = 0;
    try {
        status = PlayLive(memory.data(), options, audio.get(), WallClock(), *control);
        control.reset();  // the terminal back before anything is said on it
    } catch (const MachineFault& e) {
        throw MachineFailed(o.module, e);
    }
    if (status != ModuleStarted) throw PlayerRefused(o.module, status);
    if (o.stats && audio) {
        std::fprintf(stderr, "kov play: %d Hz, latency at most %.1f ms, %u underruns\n",
                     audio->rate(), 1000 * audio->most_latency(), audio->underruns());
    }
    return 0;
}

}  // namespace

CommandRun SetUpPlay(CLI::App& cmd) {
    auto o = std::make_shared<PlayOptions>();
    cmd.description("Play MODULE live on the simulated PC through the sound device");
    cmd.add_option("MODULE", o->module,
                   "A KOV module (at most 65,536 bytes) or its text source (at most 1 MiB)")
        ->required();
    cmd.add_option("--seconds", o->seconds,
                   "Stop after this many seconds, up to 3600 (default: one pass of the song)")
        ->type_name("SECONDS")
        ->check(SecondsFrom(0.001, MaxRenderSeconds));
    cmd.add_flag("--loop", o->loop, "Play on past the end of one pass of the song");
    cmd.add_flag("--silent", o->silent, "Play without sound, paced by the wall clock");
    cmd.add_flag("--stats", o->stats,
                 "At the end, print the sound's rate, latency and underruns on standard error");
    cmd.footer(
        "Examples:\n"
        "  kov play song.kov                        # one pass of the song\n"
        "  kov play song.kov --loop                 # on and on, until Ctrl+C, q or Esc\n"
        "  kov play song.kov --silent --seconds 5   # no sound: the positions alone");
    return [o] { return RunPlay(*o); };
}

}  // namespace kov
