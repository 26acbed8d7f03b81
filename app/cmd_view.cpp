// kov view --headless --keys EVENTS [--trace] [--screenshot FILE.png]: the whole program on the
// simulated PC without a window.
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/headless_view.h"
#include "app/png_file.h"
#include "platform/sim/vga_picture.h"

namespace kov {

namespace {

struct ViewOptions {
    bool headless = false;
    std::string keys;
    bool trace = false;
    std::string screenshot;
    bool no_opl = false;
};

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
    HeadlessOptions options;
    options.machine.opl_present = !o.no_opl;
    options.keys = *keys;
    std::string out;
    if (o.trace) {
        options.on_frame = [&out](const FrameRecord& f) {
            char line[64];
            const int n = std::snprintf(line, sizeof line, "%llu %02x %u %u\n",
                                        static_cast<unsigned long long>(f.iteration), f.key,
                                        f.start_address, f.preset_row_scan);
            out.append(line, static_cast<std::size_t>(n));
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        };
    }
    HeadlessResult result;
    try {
        result = RunHeadless(options);
    } catch (const TooManyFrames& e) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fprintf(stderr, "kov view: stopped: %s (no Esc among the keys?)\n", e.what());
        return 3;
    } catch (const sim::MachineFault& e) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fprintf(stderr, "kov view: the simulated machine failed: %s\n", e.what());
        return 3;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (!o.screenshot.empty()) {
        if (!result.last_frame) {
            std::fprintf(stderr, "kov view: no frame was displayed, so there is no screenshot\n");
            return 3;
        }
        const DisplayedFrame& f = *result.last_frame;
        const auto picture = RenderVgaTextPicture(std::span<const std::uint8_t, 32768>(f.text_memory.data(), 32768),
                                                  f.start_address, f.preset_row_scan);
        try {
            WritePngFile(o.screenshot, picture.width, picture.height, picture.rgb);
        } catch (const PngFileError& e) {
            std::fprintf(stderr, "kov view: %s\n", e.what());
            return 2;
        }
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
    cmd->add_flag("--trace", o->trace,
                  "Print one line per frame-loop iteration: F K SA PRS (iteration, first key byte "
                  "read, CRT start address, preset row scan)");
    cmd->add_option("--screenshot", o->screenshot, "Write the last displayed frame as a 720x400 PNG");
    cmd->add_flag("--no-opl", o->no_opl, "Simulate a PC without an OPL2 card");
    cmd->callback([o, &exit_code] { exit_code = RunView(*o); });
}

}  // namespace kov
