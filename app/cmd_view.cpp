// kov view --headless --keys EVENTS [--trace] [--screenshot FILE.png]: the whole program on the
// simulated PC without a window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/headless_view.h"
#include "app/io/checked_stdout.h"
#include "app/option_checks.h"
#include "app/io/png_file.h"
#include "platform/sim/vga.h"
#include "platform/sim/vga_picture.h"

namespace kov {

namespace {

// Esc's make code: what the keyboard sends when the run ends by itself.
constexpr std::uint8_t EscMake = 0x01;
// Without --frames or --seconds the run ends this many frames (10 s) after the last key event.
constexpr std::uint64_t DefaultFramesAfterKeys = 701;

constexpr double FramesPerSecond = static_cast<double>(sim::MasterHz) / sim::VgaTiming::FrameTicks;

struct ViewOptions {
    bool headless = false;
    std::string keys;
    bool trace = false;
    std::string screenshot;
    bool no_opl = false;
    std::uint64_t frames = 0;  // 0: not given
    double seconds = 0;        // 0: not given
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

// Checked before the run, so that a long run does not end in a screenshot that cannot be written.
bool FolderExists(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    return folder.empty() || std::filesystem::is_directory(folder, ec);
}

void PrintFrame(const FrameRecord& f, std::string& out) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%llu %02x %u %u\n", static_cast<unsigned long long>(f.iteration),
                                f.key, f.start_address, f.preset_row_scan);
    out.append(line, static_cast<std::size_t>(n));
    if (out.size() > (1 << 16)) {
        io::WriteStdout(out);
        out.clear();
    }
}

int RunView(const ViewOptions& o) {
    if (!o.headless) {
        std::fprintf(stderr, "kov view: only --headless is available in this build\n");
        return 2;
    }
    std::string error;
    const auto keys = ParseKeyEvents(o.keys, error);
    if (!keys) {
        std::fprintf(stderr, "kov view: --keys: %s\n", error.c_str());
        return 2;
    }
    if (!o.screenshot.empty() && !FolderExists(o.screenshot)) {
        std::fprintf(stderr, "kov view: cannot write '%s': its folder does not exist\n", o.screenshot.c_str());
        return 2;
    }
    HeadlessOptions options;
    options.machine.opl_present = !o.no_opl;
    options.keys = *keys;
    const std::uint64_t end = EndFrame(o, *keys);
    options.keys.push_back(KeyEvent{end, EscMake});
    // The program leaves its loop within two frames of the Esc; more means it ignores the key.
    options.max_iterations = end + 3;
    std::string out;
    if (o.trace) options.on_frame = [&out](const FrameRecord& f) { PrintFrame(f, out); };
    HeadlessResult result;
    try {
        result = RunHeadless(options);
    } catch (const TooManyFrames& e) {
        io::WriteStdout(out);
        std::fprintf(stderr, "kov view: stopped: %s (the program did not end at Esc)\n", e.what());
        return 3;
    } catch (const sim::MachineFault& e) {
        io::WriteStdout(out);
        std::fprintf(stderr, "kov view: the simulated machine failed: %s\n", e.what());
        return 3;
    }
    io::WriteStdout(out);
    io::FlushStdout();
    if (!o.screenshot.empty()) {
        if (!result.last_frame) {
            std::fprintf(stderr, "kov view: no frame was displayed, so there is no screenshot\n");
            return 3;
        }
        const DisplayedFrame& f = *result.last_frame;
        const auto picture = RenderVgaTextPicture(std::span<const std::uint8_t, 32768>(f.text_memory.data(), 32768),
                                                  f.start_address, f.preset_row_scan);
        WritePngFile(o.screenshot, picture.width, picture.height, picture.rgb);
    }
    return result.exit_code;
}

}  // namespace

void AddViewCommand(CLI::App& app, int& exit_code) {
    auto o = std::make_shared<ViewOptions>();
    CLI::App* cmd = app.add_subcommand("view", "Run the viewer program (picture, scrolling, music)");
    cmd->add_flag("--headless", o->headless, "Run on the simulated PC without a window");
    cmd->add_option("--keys", o->keys,
                    "Key bytes as F:BB,... : the keyboard sends byte BB (hex) when the F-th "
                    "vertical retrace since program start ends");
    CLI::Option* frames =
        cmd->add_option("--frames", o->frames,
                        "End the run at the N-th retrace as a closed window does: the program gets Esc "
                        "(default: 701 frames, 10 s, after the last key event)")
            ->check(WholeNumberFrom(1, MaxViewFrames));
    cmd->add_option("--seconds", o->seconds, "End the run after S seconds of display, as --frames does")
        ->check(SecondsFrom(0.001, static_cast<double>(MaxViewFrames) / FramesPerSecond))
        ->excludes(frames);
    cmd->add_flag("--trace", o->trace,
                  "Print one line per frame-loop iteration: F K SA PRS (iteration, first key byte "
                  "read, CRT start address, preset row scan)");
    cmd->add_option("--screenshot", o->screenshot, "Write the last displayed frame as a 720x400 PNG");
    cmd->add_flag("--no-opl", o->no_opl, "Simulate a PC without an OPL2 card");
    cmd->callback([o, &exit_code] {
        try {
            exit_code = RunView(*o);
        } catch (const io::Error& e) {
            std::fprintf(stderr, "kov view: %s\n", e.what());
            exit_code = 2;
        }
    });
}

}  // namespace kov
