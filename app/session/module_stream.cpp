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

// Envelope and total level add up in the chip's attenuation units of 0.09375 dB (a total level
// step of 0.75 dB is 8 of them); 0x3FF, about 96 dB, is silence.
constexpr std::uint32_t SilentAttenuation = 0x3FF;
constexpr double DbPerUnit = 0.09375;

}  // namespace

ModuleStream::ModuleStream(const std::uint8_t* module, const StreamOptions& options)
    : module_(module), machine_(std::make_unique<sim::Machine>()) {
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
        NoteLineRead(now);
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
    if (status_ != StartStarted) return {};
    // The player resolves jumps before it stores an order position: the entry there names a
    // pattern (bit 7 clear).
    const std::uint8_t entry = Player.ModuleBase[Player.OrderListOffset + Player.OrderPos];
    return StreamPosition{Player.OrderPos, static_cast<std::uint8_t>(entry & 0x7F),
                          Player.CurrentLine, Player.Speed, Player.OrderCount};
}

void ModuleStream::NoteLineRead(sim::Ticks now) {
    // A tick reads a line when the countdown has run out; the line's record is the one at
    // PatternPtr when that carries the line's number (the player's own test).
    if (!Player.Playing || Player.TickCountdown != 0) return;
    LineRead read;
    read.read = true;
    read.seconds = sim::TicksToSeconds(now - start_);
    read.order_pos = Player.OrderPos;
    read.pattern = static_cast<std::uint8_t>(
        Player.ModuleBase[static_cast<std::uint16_t>(Player.OrderListOffset + Player.OrderPos)] &
        0x7F);
    read.line = Player.CurrentLine;
    const std::uint16_t ptr = Player.PatternPtr;
    if (ptr != 0 && (Player.ModuleBase[ptr] & 0x7F) == Player.CurrentLine) read.record = ptr;
    lines_.push_back(read);
    if (lines_.size() > KeptLines) lines_.pop_front();
}

LineRead ModuleStream::LineAt(double seconds) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (it->seconds <= seconds) return *it;
    }
    return {};
}

ChannelLevels ModuleStream::Levels() const {
    const auto attenuation = [](const synth::Operator& op) {
        return std::min<std::uint32_t>(SilentAttenuation, op.envelope + op.base_attenuation);
    };
    ChannelLevels levels{};
    for (int c = 0; c < static_cast<int>(levels.size()); ++c) {
        const synth::Channel& ch = audio_.chip().channel(c);
        std::uint32_t units = attenuation(ch.carrier());
        if (ch.additive) units = std::min(units, attenuation(ch.modulator()));
        levels[static_cast<std::size_t>(c)] = DbPerUnit * units;
    }
    return levels;
}

void ModuleStream::Play(double seconds, std::vector<std::int16_t>& out) {
    if (ended_) return;
    sim::MachineScope scope(*machine_);
    const auto step = static_cast<sim::Ticks>(std::max(0.0, seconds) * sim::MasterHz);
    sim::Ticks until = std::min(played_until_ + step, end_limit_);
    if (!machine_done_) {
        try {
            while (machine_->now() < until) machine_->IdleUntilInterrupt();
        } catch (const StreamEnd& end) {
            // The end may lie beyond this block (the tick that ends it was reached on the way):
            // the blocks after this one come up to it.
            machine_done_ = true;
            end_limit_ = end.at;
            until = std::min(until, end_limit_);
        }
    }
    if (until >= end_limit_) ended_ = true;
    played_until_ = std::max(played_until_, until);
    audio_.RenderUntil(until);
    // A tick just past `until` may have been taken already, its writes having made the samples up
    // to it: those wait for the next block, so that a block is never longer than asked.
    std::vector<std::int16_t> made = audio_.TakeSamples();
    pending_.insert(pending_.end(), made.begin(), made.end());
    const std::uint64_t due = sim::Opl2Audio::FirstSampleAtOrAfter(until) - handed_;
    const auto take = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(due, pending_.size()));
    const auto drop = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(skip_), take);
    skip_ -= static_cast<std::uint64_t>(drop);
    out.insert(out.end(), pending_.begin() + drop, pending_.begin() + take);
    pending_.erase(pending_.begin(), pending_.begin() + take);
    handed_ += static_cast<std::uint64_t>(take);
    if (ended_) {
        // The end: what the last tick made is heard whole, as in RenderModule.
        out.insert(out.end(), pending_.begin(), pending_.end());
        handed_ += pending_.size();
        pending_.clear();
    }
}

}  // namespace kov
