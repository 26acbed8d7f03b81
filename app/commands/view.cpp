// kov view --headless [--keys EVENTS] [--frames N | --seconds S] [--trace] [--screenshot FILE.png]
// [--no-opl]: the whole program on the simulated PC without a window.
// kov view --terminal [--frames N | --seconds S] [--no-opl] [--silent]: the same in real time in a
// terminal, with sound.
// kov view [--frames N | --seconds S] [--no-opl] [--silent]: in a window where there is a display,
// else in the terminal.
// Each shows the program's own picture and plays its own module, or --screen FILE and --module
// FILE.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/commands/option_checks.h"
#include "app/commands/screen_input.h"
#include "app/frontend/headless.h"
#include "app/frontend/sdl_audio.h"
#include "app/frontend/terminal.h"
#include "app/frontend/window.h"
#include "app/io/output_path.h"
#include "app/io/png_file.h"
#include "app/session/live_run.h"
#include "app/session/machine_failure.h"
#include "app/session/viewer_run.h"
#include "format/cp437.h"

namespace kov {

namespace {

// Without --frames or --seconds the run ends this many frames (10 s) after the last key event.
constexpr std::uint64_t DefaultFramesAfterKeys = 701;

struct ViewOptions {
    bool headless = false;
    bool terminal = false;
    std::string keys;
    bool trace = false;
    std::string screenshot;
    bool no_opl = false;
    std::uint64_t frames = 0;  // 0: not given
    double seconds = 0;        // 0: not given
    std::string window_shot;   // hidden: the window's last picture as a PNG, for the tests
    std::string screen;        // empty: the program's own picture
    ScreenFileOptions screen_file;
    std::string module;  // empty: the program's own module
    bool silent = false;
    bool stats = false;
    bool ice = false;  // blink off after the mode sets, as a program packed with --ice
};

// The module a failure of the run is laid to, as messages name it.
std::string ModuleName(const ViewOptions& o) {
    return o.module.empty() ? "the program's own module" : o.module;
}

// The picture and module given on the command line, read and checked, in the memory the run reads.
class ViewInputs {
  public:
    explicit ViewInputs(const ViewOptions& o) {
        if (!o.screen.empty()) {
            LoadedScreen screen = LoadScreen(o.screen, o.screen_file);
            screen_ = std::move(screen.cells);
            ice_ = screen.ice;
        }
        if (!o.module.empty()) module_ = LoadModuleForPlayer(o.module);
    }
    ViewerImages images() const {
        return ViewerImages{screen_.empty() ? nullptr : screen_.data(),
                            module_.empty() ? nullptr : module_.data()};
    }
    // The picture file says it needs bright backgrounds (its SAUCE record's iCE flag).
    bool ice() const { return ice_; }

  private:
    std::vector<std::uint8_t> screen_;
    std::vector<std::uint8_t> module_;
    bool ice_ = false;
};

// The frame at whose retrace the keyboard sends Esc, so that the program ends by its own path, as
// when a window is closed.
std::uint64_t EndFrame(const ViewOptions& o, const std::vector<KeyEvent>& keys) {
    if (o.frames != 0) return o.frames;
    if (o.seconds != 0) return static_cast<std::uint64_t>(std::ceil(o.seconds * FramesPerSecond));
    std::uint64_t last = 0;
    for (const KeyEvent& k : keys) last = std::max(last, k.frame);
    return std::min(last + DefaultFramesAfterKeys, MaxViewFrames);
}

// The frame at which a live run gets Esc from --frames or --seconds; none: the user's Esc.
std::optional<std::uint64_t> LiveEndFrame(const ViewOptions& o) {
    if (o.frames != 0 || o.seconds != 0) return EndFrame(o, {});
    return std::nullopt;
}

void RefuseHeadlessOptions(const ViewOptions& o) {
    if (!o.keys.empty() || o.trace || !o.screenshot.empty()) {
        throw Failure(2, "--keys, --trace and --screenshot need --headless");
    }
}

// What a live run has before its front-end opens: the picture and module read and checked, and the
// sound device (opened first: SDL's audio is set up on this thread before the window's thread
// starts SDL's video).
struct LiveInputs {
    explicit LiveInputs(const ViewOptions& o) : started(WallClock().Now()), files(o) {
        if (o.silent) return;
        try {
            sound = std::make_unique<SdlAudio>();
        } catch (const NoSoundDevice& e) {
            no_sound = e.what();
        }
    }
    double started;  // the wall clock when the command began reading its files
    ViewInputs files;
    std::unique_ptr<SdlAudio> sound;
    std::string no_sound;  // why there is no sound device, said in one line when the run starts
};

// Runs the program live on `front_end`, with its sound on the device when there is one; the
// machine's failures become exit code 3.
int RunLiveOn(const ViewOptions& o, const LiveInputs& in, LiveFrontEnd& front_end) {
    if (!in.no_sound.empty()) {
        std::fprintf(stderr, "kov view: no sound device (%s); running without sound\n",
                     in.no_sound.c_str());
    }
    LiveOptions options;
    options.machine.opl_present = !o.no_opl;
    options.images = in.files.images();
    options.images.ice = o.ice || in.files.ice();
    options.sound = in.sound.get();
    options.end_frame = LiveEndFrame(o);
    try {
        const LiveResult result = RunLive(options, front_end);
        if (o.stats) {
            std::fprintf(stderr, "kov view: the first frame shown %.0f ms after the start\n",
                         1000 * (result.first_frame_at - in.started));
        }
        if (o.stats && in.sound) {
            std::fprintf(stderr, "kov view: %d Hz, latency at most %.1f ms, %u underruns\n",
                         in.sound->rate(), 1000 * in.sound->most_latency(), in.sound->underruns());
            std::fprintf(stderr,
                         "kov view: the picture ahead of its sound by %.1f ms in the first 10 s, "
                         "%.1f ms in the last 10 s\n",
                         1000 * result.sound_lead_early, 1000 * result.sound_lead_late);
        }
        if (result.sound_stalled) {
            std::fprintf(
                stderr, "kov view: the sound device stopped taking sound; the rest ran silently\n");
        }
        return result.exit_code;
    } catch (const TooManyFrames& e) {
        throw Failure(3, std::string("stopped: ") + e.what() + " (the program did not end at Esc)");
    } catch (const MachineFault& e) {
        throw MachineFailed(ModuleName(o), e);
    }
}

int RunTerminal(const ViewOptions& o, const LiveInputs& in) {
    ScreenLook look;
    for (int code = 0; code < 256; ++code) {
        look.glyphs[code] = kovdata::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    }
    look.palette = TextPalette();
    TerminalFrontEnd terminal(look);
    return RunLiveOn(o, in, terminal);
}

int RunWindow(const ViewOptions& o, const LiveInputs& in, std::optional<WindowFrontEnd>& window) {
    const int code = RunLiveOn(o, in, *window);
    const std::optional<RgbPicture> picture = window->last_picture();
    window.reset();
    if (!o.window_shot.empty()) {
        if (!picture) throw Failure(3, "no frame was shown, so there is no picture to write");
        WritePngFile(o.window_shot, picture->width, picture->height, picture->rgb);
    }
    return code;
}

bool DisplayPresent() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// This machine lacks what a live run needs, a window or a terminal: exit 1, as for a missing sound
// device; nothing given on the command line is at fault.
Failure NowhereToRun(const std::string& why_no_window) {
    return Failure(1, why_no_window +
                          " and standard output is not a terminal: use --headless, or run it "
                          "where it has a window or a terminal");
}

// Plain `kov view`: a window where there is a display and SDL opens one, else the terminal when
// standard output is one.
int RunChosen(const ViewOptions& o) {
    std::string why_no_window = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    if (!DisplayPresent() && !StdoutIsTerminal()) throw NowhereToRun(why_no_window);
    const LiveInputs in(o);
    if (DisplayPresent()) {
        std::optional<WindowFrontEnd> window;
        try {
            window.emplace("kov view");
        } catch (const WindowUnavailable& e) {
            why_no_window = e.what();
        }
        if (window) return RunWindow(o, in, window);
        // With a terminal at hand the program still runs there; without one the reason is the
        // whole answer.
        if (!StdoutIsTerminal()) throw Failure(1, why_no_window);
    }
    return RunTerminal(o, in);
}

int RunView(const ViewOptions& o) {
    if (o.headless && o.terminal) throw Failure(2, "--headless and --terminal exclude each other");
    if (!o.window_shot.empty()) io::CheckOutput(o.window_shot, PngOutputType, {o.screen, o.module});
    if (!o.headless) RefuseHeadlessOptions(o);
    if (o.terminal) {
        if (!StdoutIsTerminal()) {
            throw Failure(1, "--terminal needs a terminal on standard input and output");
        }
        return RunTerminal(o, LiveInputs(o));
    }
    if (!o.headless) return RunChosen(o);
    std::string error;
    const auto keys = ParseKeyEvents(o.keys, error);
    if (!keys) throw Failure(2, "--keys: " + error);
    if (o.trace && o.screenshot == "-") {
        throw Failure(2, "--trace and --screenshot - would both write to standard output");
    }
    if (!o.screenshot.empty()) {
        if (!ScreenshotFolderExists(o.screenshot)) {
            throw Failure(2, "cannot write '" + o.screenshot + "': its folder does not exist");
        }
        io::CheckOutput(o.screenshot, PngOutputType, {o.screen, o.module});
    }
    const ViewInputs inputs(o);
    HeadlessOptions options;
    options.machine.opl_present = !o.no_opl;
    options.images = inputs.images();
    options.images.ice = o.ice || inputs.ice();
    options.keys = *keys;
    const std::uint64_t end = EndFrame(o, *keys);
    options.keys.push_back(KeyEvent{end, EscMake});
    // The program leaves its loop within two frames of the Esc; more means it ignores the key.
    options.max_iterations = end + 3;
    FrameTracePrinter trace;
    if (o.trace) options.on_frame = [&trace](const FrameRecord& f) { trace.Add(f); };
    HeadlessResult result;
    try {
        result = RunHeadless(options);
    } catch (const TooManyFrames& e) {
        trace.WriteCollected();
        throw Failure(3, std::string("stopped: ") + e.what() + " (the program did not end at Esc)");
    } catch (const MachineFault& e) {
        trace.WriteCollected();
        throw MachineFailed(ModuleName(o), e);
    }
    trace.Finish();
    if (!o.screenshot.empty()) {
        if (!result.last_frame) {
            throw Failure(3, "no frame was displayed, so there is no screenshot");
        }
        WriteScreenshot(o.screenshot, *result.last_frame);
    }
    return result.exit_code;
}

}  // namespace

CommandRun SetUpView(CLI::App& cmd) {
    auto o = std::make_shared<ViewOptions>();
    cmd.description("Run the viewer program (picture, scrolling, music)");
    cmd.add_flag("--headless", o->headless, "Run on the simulated PC without a window");
    cmd.add_flag("--terminal", o->terminal,
                 "Run in real time in this terminal (chosen by itself on a terminal without a "
                 "display): Up and Down glide, Esc quits");
    cmd.add_option("--keys", o->keys,
                   "Key bytes as F:BB,... : the keyboard sends byte BB (hex) when the F-th "
                   "vertical retrace since program start ends (F at most 1,000,000)")
        ->type_name("EVENTS");
    CLI::Option* frames =
        cmd.add_option("--frames", o->frames,
                       "End the run at the N-th retrace as a closed window does: the program gets "
                       "Esc (default: 701 frames, 10 s, after the last key event)")
            ->type_name("N")
            ->check(WholeNumberFrom(1, MaxViewFrames));
    cmd.add_option("--seconds", o->seconds,
                   "End the run after S seconds of display, as --frames does")
        ->type_name("SECONDS")
        ->check(SecondsFrom(0.001, static_cast<double>(MaxViewFrames) / FramesPerSecond))
        ->excludes(frames);
    cmd.add_flag("--trace", o->trace,
                 "Print one line per frame-loop iteration: F K SA PRS (iteration, first key byte "
                 "read, CRT start address, preset row scan)");
    cmd.add_option("--screenshot", o->screenshot,
                   "Write the last displayed frame as a 720x400 PNG; - for standard output")
        ->type_name("FILE");
    cmd.add_flag("--no-opl", o->no_opl, "Simulate a PC without an OPL2 card");
    cmd.add_option(
           "--screen", o->screen,
           "Show this picture instead of the program's own: a screen file (.bin, .xb, .ans, "
           ".txt, or 16,000 bytes: 100 rows of 80 character and attribute pairs), at most 16 MiB "
           "(16,777,216 bytes)")
        ->type_name("FILE");
    AddScreenFileOptions(cmd, o->screen_file);
    cmd.add_option("--module", o->module,
                   "Play this KOV module (at most 65,536 bytes) or module source instead of the "
                   "program's own")
        ->type_name("FILE");
    cmd.add_flag(
        "--ice", o->ice,
        "Attribute bit 7 as a bright background: the program turns blink off after its "
        "mode sets, as one made by kov pack --ice does (by itself when the picture's SAUCE "
        "record says so)");
    cmd.add_flag("--silent", o->silent,
                 "Run without sound (in a window or a terminal; otherwise the sound device plays)");
    cmd.add_flag(
        "--stats", o->stats,
        "At the end, print on standard error when the first frame was shown, and the sound's rate, "
        "latency and underruns");
    // The help shows the options under the runs they serve; --frames, --seconds and --no-opl
    // serve every run.
    const std::pair<const char*, std::vector<const char*>> groups[] = {
        {"Headless runs (no window, no sound)",
         {"--headless", "--keys", "--trace", "--screenshot"}},
        {"Live runs (in a window or a terminal)", {"--terminal", "--silent", "--stats"}},
        {"Picture and module (the program's own without them)",
         {"--screen", "--crop", "--rows", "--ignore-font", "--module", "--ice"}},
    };
    for (const auto& [group, names] : groups) {
        for (const char* name : names) cmd.get_option(name)->group(group);
    }
    cmd.footer(
        "Examples:\n"
        "  kov view                                    # its own picture and music\n"
        "  kov view --screen art.ans --module song.kov # yours instead\n"
        "  # without a window: hold Down for 120 frames, let go, Esc; keep the last frame\n"
        "  kov view --headless --keys 0:50,120:d0,300:01 --screenshot last.png");
    // For the tests of the window: what it showed last, as a 720x400 PNG. Not in the help.
    cmd.add_option("--window-shot", o->window_shot)->group("");
    return [o] { return RunView(*o); };
}

}  // namespace kov
