#include "app/session/live_play.h"

#include <algorithm>
#include <memory>

#include "app/session/module_memory.h"

namespace kov {

namespace {

// Counts the moves from one order position to another, as the stream is played on. Jumps in the
// order list make the positions played differ from 0, 1, 2, ...: a seek goes by this count.
class PositionCount {
  public:
    explicit PositionCount(const ModuleStream& stream) : at_(stream.position().order_pos) {}
    void Update(const ModuleStream& stream) {
        const std::uint16_t now = stream.position().order_pos;
        if (now != at_) ++count_;
        at_ = now;
    }
    unsigned long count() const { return count_; }

  private:
    std::uint16_t at_;
    unsigned long count_ = 0;
};

// Runs a fresh stream silently until it has moved `moves` times to another order position, or
// it ends. A line lasts at least one tick (20 ms), longer than a step: no move is missed.
std::unique_ptr<ModuleStream> ReplayTo(const std::uint8_t* module, const StreamOptions& options,
                                       unsigned long moves, PositionCount& count) {
    auto stream = std::make_unique<ModuleStream>(module, options);
    count = PositionCount(*stream);
    std::vector<std::int16_t> discard;
    while (!stream->ended() && count.count() < moves) {
        stream->Play(0.005, discard);
        discard.clear();
        count.Update(*stream);
    }
    return stream;
}

}  // namespace

unsigned PlayLive(const std::uint8_t* module, const LivePlayOptions& options, SoundOut* sound,
                  PaceClock& clock, PlayControl& control) {
    auto stream = std::make_unique<ModuleStream>(module, options.stream);
    if (stream->status() != ModuleStarted) return stream->status();
    PositionCount count(*stream);
    bool paused = false;
    double heard = 0;  // the song's time as heard; held while paused
    // Without sound: the wall-clock moment at which the song's time 0 would have begun.
    double origin = clock.Now();
    std::vector<std::int16_t> block;
    for (;;) {
        if (stream->ended()) break;
        // What is heard now: the machine is ahead by the sound queued (or by the wall clock's
        // lead).
        const double lead = sound ? sound->QueuedSeconds()
                                  : std::max(0.0, stream->seconds() - (clock.Now() - origin));
        if (!paused) heard = std::max(0.0, stream->seconds() - lead);
        const LivePlayState state{stream->position(), heard, paused};
        const PlayControl::Action action = control.Poll(state);
        if (action == PlayControl::Action::Quit) break;
        if (action == PlayControl::Action::TogglePause) {
            paused = !paused;
            if (sound) sound->Pause(paused);
            if (!paused) origin = clock.Now() - heard;
        }
        if (action == PlayControl::Action::Previous || action == PlayControl::Action::Next) {
            const unsigned long at = count.count();
            if (action == PlayControl::Action::Next) {
                stream = ReplayTo(module, options.stream, at + 1, count);
            } else {
                stream = ReplayTo(module, options.stream, at > 0 ? at - 1 : 0, count);
            }
            origin = clock.Now() - stream->seconds();
        }
        if (stream->ended()) break;
        if (!paused) {
            // Sound: the device's queue is the clock; without, the song's time follows the wall
            // clock's, kept `ahead_seconds` in front as the device's queue would be.
            const auto behind = [&] {
                return sound ? sound->QueuedSeconds() < options.ahead_seconds
                             : stream->seconds() < clock.Now() - origin + options.ahead_seconds;
            };
            while (!stream->ended() && behind()) {
                block.clear();
                stream->Play(options.block_seconds, block);
                count.Update(*stream);
                if (sound) sound->Queue(block);
            }
        }
        clock.SleepUntil(clock.Now() + options.block_seconds / 2);
    }
    if (sound && stream->ended()) sound->Drain();
    return ModuleStarted;
}

}  // namespace kov
