/*
 * Renders a module once on a fresh simulated machine. The player is installed and started, then
 * the machine idles through interrupts. A timer-interrupt observer ends the run by throwing when
 * the time limit or the end of one pass is reached. OPL2 writes reach the synthesizer only when
 * sound is asked for, and samples from before StartModule are dropped.
 */
#include "app/session/module_render.h"

#include <algorithm>

#include "app/session/pass_watch.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/opl2_audio.h"
#include "player/player.h"
#include "player/state.h"

namespace kov {

namespace {

// Thrown from the timer interrupt's delivery when the render has what it asked for.
struct RenderDone {
    // The machine time the render ends at, which gives its length.
    sim::Ticks at;
};

}  // namespace

ModuleSound RenderModule(const std::uint8_t* module, const RenderRequest& request) {
    sim::Machine machine;
    sim::MachineScope scope(machine);
    sim::Opl2Audio audio;
    if (request.sound) {
        machine.opl2().set_listener(
            [&audio](sim::Ticks t, std::uint8_t r, std::uint8_t v) { audio.Write(t, r, v); });
    }

    ModuleSound sound;
    try {
        // The player's global state is reset so that one render carries nothing over from an
        // earlier one.
        Player = PlayerState{};
        InstallPlayer();
        const sim::Ticks start = machine.now();
        sound.status = StartModule(module);
        if (sound.status == StartStarted) {
            const bool one_pass = request.seconds <= 0;
            const double limit = one_pass ? MaxPassSeconds : request.seconds;
            const sim::Ticks end_limit = start + static_cast<sim::Ticks>(limit * sim::MasterHz);
            PassWatch pass;
            bool watching = true;
            machine.set_irq_observer([&](int irq) {
                // Only IRQ 0, the timer, counts; once a throw has cleared `watching`, interrupts
                // taken later, as while exiting, are ignored.
                if (irq != 0 || !watching) return;
                const sim::Ticks now = machine.now();
                if (now >= end_limit) {
                    watching = false;
                    // Reaching the limit counts as a cut pass only when one pass was asked for,
                    // not a fixed length.
                    sound.pass_cut = one_pass;
                    throw RenderDone{end_limit};
                }
                if (one_pass && pass.BeforeTick()) {
                    watching = false;
                    throw RenderDone{now};
                }
                if (request.progress) request.progress(sim::TicksToSeconds(now - start));
            });
            sim::Ticks end = end_limit;
            try {
                for (;;) machine.IdleUntilInterrupt();
            } catch (const RenderDone& done) {
                end = done.at;
            }
            sound.seconds = sim::TicksToSeconds(end - start);
            if (request.sound) {
                audio.RenderUntil(end);
                sound.samples = audio.TakeSamples();
                const auto skip =
                    static_cast<std::ptrdiff_t>(sim::Opl2Audio::FirstSampleAtOrAfter(start));
                // The samples before the first one at or after start were made by InstallPlayer's
                // writes and are dropped; min keeps the erase in range.
                sound.samples.erase(
                    sound.samples.begin(),
                    sound.samples.begin() + std::min<std::ptrdiff_t>(skip, sound.samples.size()));
            }
        }
        ExitProgram(0);  // the player's exit hook gives the machine back
    } catch (const sim::ProgramEnded&) {
    }
    return sound;
}

}  // namespace kov
