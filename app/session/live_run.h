// The whole program (the viewer with its picture and module) on the simulated PC in real time: the
// machine runs frame by frame; keys go in as scan codes at the moment they arrive; each frame goes
// to a front-end as text memory and the CRT's window registers. With a sound device the device's
// clock paces the machine: at each frame the chip's samples so far go to the device, and the
// machine runs on once the device's queue is down to a few hundredths of a second, so picture and
// sound cannot drift apart. Without one, each frame begins no earlier on the wall clock than on the
// machine's clock.
#ifndef KOV_APP_SESSION_LIVE_RUN_H
#define KOV_APP_SESSION_LIVE_RUN_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/session/sound_out.h"
#include "app/session/viewer_run.h"
#include "platform/sim/machine.h"
#include "platform/sim/vga_picture.h"

namespace kov {

// A frame as the display shows it when it begins.
struct LiveFrame {
    std::uint64_t number;                       // frames counted from program start
    std::span<const std::uint8_t> text_memory;  // 32,768 bytes: the cells of text memory
    bool text_changed;                          // text memory differs from the previous frame's
    std::uint16_t start_address;                // CRTC start address, in cells
    std::uint8_t preset_row_scan;               // scanlines of the top row not shown, 0-15
    // The attribute controller's blink enable: false, attribute bit 7 is a bright background.
    bool blink_enabled = true;
};

// Where the frames go and the keys come from.
class LiveFrontEnd {
  public:
    virtual ~LiveFrontEnd() = default;
    // Called at each displayed frame, once real time has reached the frame's start.
    virtual void ShowFrame(const LiveFrame& frame) = 0;
    // Appends the scan code bytes the keyboard has sent since the last call, in order.
    virtual void TakeKeys(std::vector<std::uint8_t>& bytes) = 0;
};

// The wall clock that paces a live run (a test gives its own).
class PaceClock {
  public:
    virtual ~PaceClock() = default;
    // Seconds since some fixed moment.
    virtual double Now() = 0;
    virtual void SleepUntil(double seconds) = 0;
};

// The steady clock of the host, sleeping with the thread.
PaceClock& WallClock();

struct LiveOptions {
    sim::MachineOptions machine;
    ViewerImages images;
    // Where the chip's sound goes, the master clock of the run; none: silent, paced by the clock.
    SoundOut* sound = nullptr;
    // The sound kept queued in front of the device: with a frame's worth (14.3 ms) added at each
    // frame, the queue holds at most this plus a frame.
    double sound_ahead = 0.025;
    // The keyboard sends Esc at the end of this frame's retrace, as when a window is closed.
    std::optional<std::uint64_t> end_frame;
};

struct LiveResult {
    int exit_code = 0;
    std::uint64_t frames = 0;   // frames shown
    double first_frame_at = 0;  // the pacing clock's time when the first frame had been shown
    // With sound: how far each picture was shown ahead of its sound (the sound queued in front of
    // the device at the moment), averaged over 10 s from the second second on, and over the last
    // 10 s. Their difference is the drift between picture and sound over the run.
    double sound_lead_early = 0;
    double sound_lead_late = 0;
    // The device stopped taking sound; the rest of the run was silent, paced by the clock.
    bool sound_stalled = false;
};

// The 0xRRGGBB colours of the 16 text attribute colours as the display shows them in mode 3.
const std::array<std::uint32_t, 16>& TextPalette();

// The 720x400 picture the monitor shows for `frame`, blinking cells in the blink phase of its frame
// number.
RgbPicture LivePicture(const LiveFrame& frame);

// Runs the viewer to its end on a fresh machine, the player starting from a fresh state, paced to
// options.sound or else to `clock`. Ends when the program ends (by Esc). Throws TooManyFrames when
// the program runs on 3 frames past options.end_frame, or sim::MachineFault.
LiveResult RunLive(const LiveOptions& options, LiveFrontEnd& front_end,
                   PaceClock& clock = WallClock());

}  // namespace kov

#endif
