// A module played in real time: the stream run ahead of the sound device by a little, or paced by
// the wall clock when there is no sound; pause, and seeks to other order positions.
#ifndef KOV_APP_SESSION_LIVE_PLAY_H
#define KOV_APP_SESSION_LIVE_PLAY_H

#include <cstdint>
#include <vector>

#include "app/session/line_record.h"
#include "app/session/live_run.h"
#include "app/session/module_stream.h"
#include "app/session/sound_out.h"

namespace kov {

// What a live play is at, for a display.
struct LivePlayState {
    StreamPosition position;  // where the player is (ahead of what is heard by the sound queued)
    double seconds = 0;       // the song's time as heard now
    bool paused = false;
    double pass_seconds = 0;  // the length of one pass of the song, at most MaxPassSeconds
    bool pass_cut = false;    // one pass is longer than MaxPassSeconds
    LineRead line;            // the line heard now: the last one read at `seconds`
    LineEntries entries{};    // its channel entries
    ChannelLevels levels{};   // the channels' levels as last made (see ModuleStream::Levels)
};

// The display and the keys of a live play.
class PlayControl {
  public:
    enum class Action { None, Quit, TogglePause, Previous, Next };
    virtual ~PlayControl() = default;
    // Called every few milliseconds; returns what the listener asked for since the last call.
    virtual Action Poll(const LivePlayState& state) = 0;
};

struct LivePlayOptions {
    StreamOptions stream;
    double ahead_seconds = 0.04;  // the sound kept queued in front of the device
    double block_seconds = 0.01;  // the machine runs on by this much at a time
};

// Plays the module at `module` (a block from ModuleMemory) until it ends or the control quits.
// With `sound` the device's queue paces the machine; without it `clock` does. A seek replays the
// song silently from the start up to the order position asked for (the player has no seek of its
// own). The length of one pass is found first, by a run of the player without sound. Returns
// StartModule's status. Throws sim::MachineFault.
unsigned PlayLive(const std::uint8_t* module, const LivePlayOptions& options, SoundOut* sound,
                  PaceClock& clock, PlayControl& control);

}  // namespace kov

#endif
