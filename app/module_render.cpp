#include "app/module_render.h"

#include <set>

#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/opl2_audio.h"
#include "player/player.h"
#include "player/state.h"

namespace kov {

// Renders a module's sound by running the player on a simulated machine. Every OPL2 register write
// is passed with its time to Opl2Audio, and the machine idles from interrupt to interrupt. With
// seconds 0, playback stops at the first line tick that moves to an order position already played,
// capped at MaxRenderSeconds. Sound is then rendered up to that end, and samples from before
// StartModule are dropped.
ModuleSound RenderModule(const std::uint8_t* module, double seconds, const std::function<void(double)>& progress) {
    sim::Machine machine;
    sim::MachineScope scope(machine);
    sim::Opl2Audio audio;
    machine.opl2().set_listener([&audio](sim::Ticks t, std::uint8_t r, std::uint8_t v) { audio.Write(t, r, v); });

    ModuleSound sound;
    try {
        Player = PlayerState{};
        InstallPlayer();
        const sim::Ticks start = machine.now();
        sound.status = StartModule(module);
        // Any other status leaves samples empty; the caller reads the reason from sound.status.
        if (sound.status == StartStarted) {
            const double limit = seconds > 0 ? seconds : MaxRenderSeconds;
            const sim::Ticks end_limit = start + static_cast<sim::Ticks>(limit * sim::MasterHz);
            // A line tick moved the order on (AdvanceOrder) when it ended on line 0 or took a
            // pattern break, which sets the countdown to Speed rather than Speed - 1.
            std::set<std::uint16_t> played{Player.OrderPos};
            sim::Ticks end = end_limit;
            while (machine.now() < end_limit) {
                // This is taken before the interrupt because the tick handler changes
                // TickCountdown and CurrentLine, which are read after it.
                const bool line_due = Player.TickCountdown == 0;
                machine.IdleUntilInterrupt();
                const bool advanced = line_due && (Player.CurrentLine == 0 || Player.TickCountdown == Player.Speed);
                // insert fails only when OrderPos was seen before, which means the song has
                // looped. The loop ends at the current time, before that repeat is heard.
                if (seconds == 0 && advanced && !played.insert(Player.OrderPos).second) {
                    end = machine.now();
                    break;
                }
                if (progress) progress(sim::TicksToSeconds(machine.now() - start));
            }
            audio.RenderUntil(std::min(end, end_limit));
            sound.samples = audio.TakeSamples();
            // The audio clock started with the machine, so samples from before `start` are removed
            // so that the sound begins where the module did.
            const auto skip = static_cast<std::ptrdiff_t>(sim::Opl2Audio::FirstSampleAtOrAfter(start));
            sound.samples.erase(sound.samples.begin(), sound.samples.begin() + skip);
        }
        ExitProgram(0);  // the player's exit hook gives the machine back
    } catch (const sim::ProgramEnded&) {
    }
    return sound;
}

}  // namespace kov
