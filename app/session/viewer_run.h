// The whole program (the viewer with its own picture and module, or those given) on the simulated
// PC, frame by frame: keys go in as scan codes on a schedule of retraces, frames are read off the
// machine's port activity.
#ifndef KOV_APP_SESSION_VIEWER_RUN_H
#define KOV_APP_SESSION_VIEWER_RUN_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/vga.h"
#include "platform/sim/vga_picture.h"

namespace kov {

// The picture and module the program shows and plays; null: the program's own. What they point at
// must outlive the run; a module from outside comes in a block from ModuleMemory. `ice`: the
// program keeps attribute bit 7 a bright background, as one packed with --ice does.
struct ViewerImages {
    const std::uint8_t* screen = nullptr;  // 16,000 bytes
    const std::uint8_t* module = nullptr;
    bool ice = false;
};

// Runs the program with `images` on the current machine, to its end (sim::ProgramEnded).
[[noreturn]] void RunProgramWith(const ViewerImages& images);

// The keyboard sends `byte` when the `frame`-th vertical retrace since program start ends.
struct KeyEvent {
    std::uint64_t frame;
    std::uint8_t byte;
};

// The latest frame a run may reach: about four hours of display at 70 frames a second.
constexpr std::uint64_t MaxViewFrames = 1'000'000;

// The display's frame rate, about 70.086 Hz.
constexpr double FramesPerSecond = static_cast<double>(sim::MasterHz) / sim::VgaTiming::FrameTicks;

// Esc's make code: the key that ends the program, as when a window is closed.
constexpr std::uint8_t EscMake = 0x01;

// One iteration of the viewer's frame loop, as seen on the bus: the byte its first keyboard read
// returned, and the start address and preset row scan its SetScrollPos wrote.
struct FrameRecord {
    std::uint64_t iteration;
    std::uint8_t key;
    std::uint16_t start_address;
    std::uint8_t preset_row_scan;
    std::uint64_t display_frame;  // the frame whose vertical retrace the iteration waited for
};

// What the display showed in the frame loop's last frame.
struct DisplayedFrame {
    std::vector<std::uint8_t> text_memory;  // 32,768 bytes
    std::uint16_t start_address = 0;
    std::uint8_t preset_row_scan = 0;
    // The attribute controller's blink enable: false, attribute bit 7 is a bright background.
    bool blink_enabled = true;
};

// The 720x400 picture a VGA puts on the monitor for `frame` (blinking cells in their shown phase).
RgbPicture PictureOf(const DisplayedFrame& frame);

struct HeadlessOptions {
    sim::MachineOptions machine;
    ViewerImages images;
    std::vector<KeyEvent> keys;
    std::uint64_t max_iterations = 1'000'000;
    std::function<void(const FrameRecord&)> on_frame;  // optional
    std::function<void(const sim::BusEvent&)> on_bus;  // optional: every bus access
    // Called with the machine before the program starts (tests attach observers here).
    std::function<void(sim::Machine&)> on_start;
    // Called with the machine after the program has ended.
    std::function<void(sim::Machine&)> on_end;
};

struct HeadlessResult {
    int exit_code = 0;
    std::uint64_t iterations = 0;
    std::optional<DisplayedFrame> last_frame;
};

// Thrown when the frame loop runs past max_iterations.
struct TooManyFrames : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the viewer to its end on a fresh machine, the player starting from a fresh state. Throws
// TooManyFrames, or sim::MachineFault.
HeadlessResult RunHeadless(const HeadlessOptions& options);

}  // namespace kov

#endif
