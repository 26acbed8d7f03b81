// A module's sound: the player on the simulated PC, its OPL2 writes through the synthesizer.
#ifndef KOV_APP_MODULE_RENDER_H
#define KOV_APP_MODULE_RENDER_H

#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

constexpr double MaxRenderSeconds = 600;

struct ModuleSound {
    unsigned status = 0;                 // StartModule's result; no samples unless 0
    std::vector<std::int16_t> samples;   // at the chip's native rate, from the start of the module
};

// Plays the module at `module` (kept in a 64 KiB block, see ModuleMemory) for `seconds`, or, with
// 0, for one pass of the song: until the order list first comes back to a position it has played,
// at most MaxRenderSeconds. `progress` (optional) hears the seconds rendered so far.
// Throws sim::MachineFault.
ModuleSound RenderModule(const std::uint8_t* module, double seconds,
                         const std::function<void(double)>& progress = {});

}  // namespace kov

#endif
