// What the tracker view of a live play shows, as lines of text: the position, the time, and per
// channel the cell of the line heard (note, instrument, effect, written as module sources write
// them) with a level meter.
#ifndef KOV_APP_FRONTEND_TRACKER_TEXT_H
#define KOV_APP_FRONTEND_TRACKER_TEXT_H

#include <string>
#include <vector>

#include "app/session/line_record.h"
#include "app/session/live_play.h"

namespace kov {

// The note as it plays: "C#4" (note 1..11 of block b is in octave b), "C-5" (note 12 of block b
// is the C of octave b + 1), "OFF" for a key off, "..." for none. A nonzero note byte without a
// note 1..12 (key off 15, and the unused 13, 14 and 0) plays as a key off, except with effect 3,
// where it does nothing.
std::string NoteText(const ChannelEntry& entry);
// The instrument loaded, "01".."31", or ".." when none is (0, or not read: a note byte of 0 or
// effect 3).
std::string InstrumentText(const ChannelEntry& entry);
// The effect and its parameter in hexadecimal, "C30", or "..." for none.
std::string EffectText(const ChannelEntry& entry);

// A meter of `cells` characters for a level of `attenuation_db` below the loudest: full at 0 dB,
// empty from MeterRangeDb down, in eighths of a cell (block elements), padded with spaces.
inline constexpr double MeterRangeDb = 48;
std::string LevelMeter(double attenuation_db, int cells);

// "m:ss.s", tenths rounded down.
std::string ClockText(double seconds);

// The view's lines, each with its own colours (SGR), for the module named `title` (shown
// printable: a file's name may hold control sequences).
std::vector<std::string> TrackerLines(const LivePlayState& state, const std::string& title);

}  // namespace kov

#endif
