// A module's sound as a stream: the player on the simulated PC, run on block by block, the chip's
// samples handed out as they are made, none kept.
#ifndef KOV_APP_SESSION_MODULE_STREAM_H
#define KOV_APP_SESSION_MODULE_STREAM_H

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/opl2_audio.h"

namespace kov {

struct StreamOptions {
    double seconds = 0;  // 0: one pass of the song (at most MaxPassSeconds), or endless with loop
    bool loop = false;   // play on past the end of a pass
};

// Where the player is: for a position display.
struct StreamPosition {
    std::uint16_t order_pos = 0;
    std::uint8_t pattern = 0;       // the pattern the order position names
    std::uint8_t line = 0;          // the line now due, 0-63
    std::uint8_t speed = 0;         // ticks per line
    std::uint16_t order_count = 0;  // entries in the order list
};

// A line as a tick of the player reads it: where it lies and when.
struct LineRead {
    bool read = false;   // false: no line has been read yet
    double seconds = 0;  // the song's time of the tick that reads it
    std::uint16_t order_pos = 0;
    std::uint8_t pattern = 0;
    std::uint8_t line = 0;     // 0-63
    std::uint16_t record = 0;  // offset of its line record; 0: the line has none (no events)
};

// The nine channels' levels: what the chip makes of each as attenuation in dB below its loudest
// (0 loudest, up to 96: silent), see ModuleStream::Levels.
using ChannelLevels = std::array<double, 9>;

class ModuleStream {
  public:
    // Starts the player from a fresh state on a fresh machine with the module at `module` (a block
    // from ModuleMemory, which must outlive the stream). Throws sim::MachineFault.
    ModuleStream(const std::uint8_t* module, const StreamOptions& options);
    ~ModuleStream();
    ModuleStream(const ModuleStream&) = delete;
    ModuleStream& operator=(const ModuleStream&) = delete;

    // StartModule's result; a stream whose module was refused has ended at once.
    unsigned status() const { return status_; }
    // The end of the pass, or of the length asked for, has been reached: Play gives nothing more.
    bool ended() const { return ended_; }
    // The length of the sound handed out so far.
    double seconds() const;
    StreamPosition position() const;
    // The module played (the block given to the constructor).
    const std::uint8_t* module() const { return module_; }
    // The last line read at or before the song's time `seconds`, of the latest lines read (the
    // stream keeps the last KeptLines, more than the sound runs ahead by).
    LineRead LineAt(double seconds) const;
    static constexpr std::size_t KeptLines = 64;
    // Each channel's level in the chip after the last block made: the attenuation of the
    // operator heard (the carrier; with the additive connection the louder of carrier and
    // modulator), its envelope plus its total level and key-scale level. It follows the notes'
    // envelopes (attack, decay, release) and the channel's volume; tremolo is left out.
    ChannelLevels Levels() const;

    // Runs the machine on by `seconds` (less when the stream ends on the way) and appends the
    // samples made, at the chip's native rate, to `out`. Taken block by block, the samples are
    // those of one RenderModule of the same length. Throws sim::MachineFault.
    void Play(double seconds, std::vector<std::int16_t>& out);

  private:
    // Called before each timer tick: notes the line the tick reads, if it reads one.
    void NoteLineRead(sim::Ticks now);

    const std::uint8_t* module_;
    std::unique_ptr<sim::Machine> machine_;
    sim::Opl2Audio audio_;
    unsigned status_ = 0;
    bool ended_ = false;
    bool machine_done_ = false;  // the machine has reached the end; blocks come up to end_limit_
    sim::Ticks start_ = 0;
    sim::Ticks played_until_ = 0;  // machine time up to which samples were handed out
    sim::Ticks end_limit_ = 0;
    std::uint64_t skip_ = 0;    // samples of the chip from before StartModule, not yet dropped
    std::uint64_t handed_ = 0;  // samples of the chip taken from pending_, from time 0
    std::vector<std::int16_t> pending_;  // made, and due after the last block's end
    std::deque<LineRead> lines_;         // the latest lines read, oldest first
};

}  // namespace kov

#endif
