#include "app/session/module_stream.h"

#include <algorithm>
#include <limits>

#include "app/session/module_render.h"
#include "app/session/pass_watch.h"
#include "platform/platform.h"
#include "player/player.h"
#include "player/state.h"

namespace kov {

namespace {

// Thrown from the timer interrupt's delivery when the stream has reached its end.
struct StreamEnd {
    sim::Ticks at;
};

}  // namespace

ModuleStream::ModuleStream(const std::uint8_t* module, const StreamOptions& options)
    : machine_(std::make_unique<sim::Machine>()) {
    sim::MachineScope scope(*machine_);
    sim::Machine& machine = *machine_;
    machine.opl2().set_listener(
        [this](sim::Ticks t, std::uint8_t r, std::uint8_t v) { audio_.Write(t, r, v); });
    Player = PlayerState{};
    InstallPlayer();
    start_ = machine.now();
    played_until_ = start_;
    skip_ = sim::Opl2Audio::FirstSampleAtOrAfter(start_);
    status_ = StartModule(module);
    if (status_ != StartStarted) {
        ended_ = true;
        return;
    }
    const bool one_pass = options.seconds <= 0 && !options.loop;
    const double limit = options.seconds > 0 ? options.seconds : MaxPassSeconds;
    end_limit_ = options.seconds <= 0 && options.loop
                     ? std::numeric_limits<sim::Ticks>::max()
                     : start_ + static_cast<sim::Ticks>(limit * sim::MasterHz);
    auto pass = std::make_shared<PassWatch>();
    machine.set_irq_observer([this, one_pass, pass](int irq) {
        if (irq != 0) return;
        const sim::Ticks now = machine_->now();
        if (now >= end_limit_) throw StreamEnd{end_limit_};
        if (one_pass && pass->BeforeTick()) throw StreamEnd{now};
    });
}

ModuleStream::~ModuleStream() {
    sim::MachineScope scope(*machine_);
    machine_->set_irq_observer(nullptr);
    try {
        ExitProgram(0);  // the player's exit hook gives the machine back
    } catch (...) {
        // ProgramEnded, always: nothing runs after the program's end.
    }
}

double ModuleStream::seconds() const {
    return sim::TicksToSeconds(played_until_ - start_);
}

StreamPosition ModuleStream::position() const {
    return StreamPosition{Player.OrderPos, Player.CurrentLine, Player.Speed};
}

void ModuleStream::Play(double seconds, std::vector<std::int16_t>& out) {
    if (ended_) return;
    sim::MachineScope scope(*machine_);
    const auto step = static_cast<sim::Ticks>(std::max(0.0, seconds) * sim::MasterHz);
    sim::Ticks until = std::min(played_until_ + step, end_limit_);
    try {
        while (machine_->now() < until) machine_->IdleUntilInterrupt();
    } catch (const StreamEnd& end) {
        until = end.at;
        ended_ = true;
    }
    if (until >= end_limit_) ended_ = true;
    played_until_ = std::max(played_until_, until);
    audio_.RenderUntil(until);
    std::vector<std::int16_t> made = audio_.TakeSamples();
    const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, made.size()));
    skip_ -= drop;
    out.insert(out.end(), made.begin() + static_cast<std::ptrdiff_t>(drop), made.end());
}

}  // namespace kov
