#include "app/session/live_play.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "app/session/module_memory.h"
#include "app/session/module_render.h"

namespace kov {

namespace {

// The last line the stream's player has read.
LineRead LastLineRead(const ModuleStream& stream) {
    return stream.LineAt(std::numeric_limits<double>::infinity());
}

// Counts the moves from one order position to another, as the stream is played on: the lines read
// at one position, then at another. Jumps in the order list make the positions played differ from
// 0, 1, 2, ...: a seek goes by this count. (The player's OrderPos moves on already when it reads
// the last line of a pattern; the line read moves with the first line at the new position.)
class PositionCount {
  public:
    explicit PositionCount(const ModuleStream& stream) : at_(LastLineRead(stream).order_pos) {}
    void Update(const ModuleStream& stream) {
        const std::uint16_t now = LastLineRead(stream).order_pos;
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
    // The tick that read the position's first line may lie a little past the last block's end
    // (the machine runs on to the interrupt that ends its idling): the replay goes on to just
    // after it, so that play resumes with that line.
    const LineRead first = LastLineRead(*stream);
    if (moves > 0 && first.read && !stream->ended() && first.seconds >= stream->seconds()) {
        stream->Play(first.seconds - stream->seconds() + 1e-6, discard);
    }
    return stream;
}

// The state shown at the song's time `heard`.
LivePlayState StateAt(const ModuleStream& stream, double heard, bool paused,
                      const ModuleSound& pass) {
    LivePlayState state;
    state.position = stream.position();
    state.seconds = heard;
    state.paused = paused;
    state.pass_seconds = pass.seconds;
    state.pass_cut = pass.pass_cut;
    state.line = stream.LineAt(heard);
    if (state.line.record != 0)
        state.entries = DecodeLineRecord(stream.module(), state.line.record);
    state.levels = stream.Levels();
    return state;
}

}  // namespace

unsigned PlayLive(const std::uint8_t* module, const LivePlayOptions& options, SoundOut* sound,
                  PaceClock& clock, PlayControl& control) {
    // Before the stream: the run starts the player afresh, as the stream does.
    RenderRequest measure;
    measure.sound = false;
    const ModuleSound pass = RenderModule(module, measure);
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
        const PlayControl::Action action = control.Poll(StateAt(*stream, heard, paused, pass));
        if (action == PlayControl::Action::Quit) break;
        if (action == PlayControl::Action::TogglePause) {
            paused = !paused;
            if (sound) sound->Pause(paused);
            if (!paused) origin = clock.Now() - heard;
        }
        if (action == PlayControl::Action::Previous || action == PlayControl::Action::Next) {
            const unsigned long at = count.count();
            // The old stream ends first: its end stops the player, whose state every stream
            // shares (PlayerState is one), and would stop the new one's.
            stream.reset();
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
