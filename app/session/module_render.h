// A module's sound: the player on the simulated PC, its OPL2 writes through the synthesizer.
#ifndef KOV_APP_SESSION_MODULE_RENDER_H
#define KOV_APP_SESSION_MODULE_RENDER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "synth/ym3812.h"

namespace kov {

// The rate of the samples a render gives: the chip's own, 49,716 a second.
constexpr double ChipRateHz = synth::NativeRateHz;

// One pass of a song is rendered up to this length; --seconds may ask for more, up to the second.
constexpr double MaxPassSeconds = 600;
constexpr double MaxRenderSeconds = 3600;

struct RenderRequest {
    double seconds = 0;                    // 0: one pass of the song, at most MaxPassSeconds
    bool sound = true;                     // false: run the player only, to learn the length
    std::function<void(double)> progress;  // optional: hears the seconds played so far
};

struct ModuleSound {
    unsigned status = 0;    // StartModule's result; nothing else is set unless 0
    double seconds = 0;     // how long the render is
    bool pass_cut = false;  // one pass was asked for and it is longer than MaxPassSeconds
    std::vector<std::int16_t> samples;  // at the chip's native rate, from the start of the module
};

// Plays the module at `module` (kept in a 64 KiB block, see ModuleMemory) for `request.seconds`,
// or for one pass of the song: until play is about to read the first line at an order position
// that it has already played (the line before it is heard whole). Ticks and time are counted
// where the timer interrupt is taken, so the length holds whatever the player does.
// Throws sim::MachineFault (sim::InterruptStorm when the module's ticks outlast the timer's
// period).
ModuleSound RenderModule(const std::uint8_t* module, const RenderRequest& request);

}  // namespace kov

#endif
