/*
 * Turns a LivePlayState into the tracker view's lines of text. NoteText, InstrumentText and
 * EffectText write each channel entry's cells, LevelMeter draws its level in eighths of a cell,
 * and ClockText writes times as minutes, seconds and tenths. TrackerLines stacks a title, the
 * position, the time against one pass, a channel table and a key legend, and ends each coloured
 * part with a reset.
 */
#include "app/frontend/tracker_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/io/printable_text.h"

namespace kov {

namespace {

constexpr std::uint8_t NoteC = 12;  // the C at the top of a block: C of the next octave
// Width of each channel's meter in characters, so it has 24 * 8 = 192 steps.
constexpr int MeterCells = 24;

// The names of notes 1..12 of a block, from C# up to C.
constexpr const char* NoteNames[12] = {"C#", "D-", "D#", "E-", "F-", "F#",
                                       "G-", "G#", "A-", "A#", "B-", "C-"};

// Left eighths of a cell, 1/8 to 7/8, then the full block.
constexpr const char* Eighths[8] = {"\u258F", "\u258E", "\u258D", "\u258C",
                                    "\u258B", "\u258A", "\u2589", "\u2588"};

// SGR colours.
constexpr char Bold[] = "\x1b[1m";
constexpr char Dim[] = "\x1b[2m";
constexpr char Green[] = "\x1b[32m";
constexpr char Reset[] = "\x1b[0m";

// Only 1..12 can index NoteNames (as note - 1); 0 and 13 upward cannot.
bool IsNote(std::uint8_t note) {
    return note >= 1 && note <= NoteC;
}

// Output longer than the 128-byte buffer is cut off by snprintf, which still ends the text with a
// terminator.
std::string Format(const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

std::string NoteText(const ChannelEntry& entry) {
    const std::uint8_t note = entry.note();
    // An empty note byte shows as empty whatever its note and effect bits hold.
    if (entry.note_byte == 0) return "...";
    if (IsNote(note)) {
        // Note 12 is the C above its block: note 12 of block 4 prints C-5, while note 1 of block 4
        // prints C#4.
        const unsigned octave = entry.octave() + (note == NoteC ? 1u : 0u);
        return Format("%s%u", NoteNames[note - 1], octave);
    }
    // Any other nonzero note is a key off, except under tone portamento, where it does nothing and
    // shows as empty.
    return entry.effect() == EffectTonePorta ? "..." : "OFF";
}

std::string InstrumentText(const ChannelEntry& entry) {
    // The instrument counts only with a nonzero note byte and no tone portamento; otherwise, or
    // for instrument 0, the cell is empty.
    const bool read = entry.note_byte != 0 && entry.effect() != EffectTonePorta;
    if (!read || entry.instrument() == 0) return "..";
    return Format("%02u", unsigned{entry.instrument()});
}

std::string EffectText(const ChannelEntry& entry) {
    if (entry.effect() == 0) return "...";
    // One hex digit of effect, then two of parameter: effect 12 with parameter 48 gives C30.
    return Format("%X%02X", unsigned{entry.effect()}, unsigned{entry.parameter});
}

std::string LevelMeter(double attenuation_db, int cells) {
    // Share of the meter lit: 12 dB gives (48 - 12) / 48 = 0.75; 48 dB or more gives 0, and a
    // negative attenuation is clamped to full.
    const double share = std::clamp((MeterRangeDb - attenuation_db) / MeterRangeDb, 0.0, 1.0);
    const auto eighths = static_cast<int>(std::lround(share * cells * 8));
    std::string meter;
    for (int cell = 0; cell < cells; ++cell) {
        // Each cell takes up to 8 of the lit eighths: with 147, cells 0..17 are full, cell 18
        // holds 3 and the rest are spaces.
        const int filled = std::clamp(eighths - 8 * cell, 0, 8);
        meter += filled == 0 ? " " : Eighths[filled - 1];
    }
    return meter;
}

std::string ClockText(double seconds) {
    // Negative times read as 0; the 1e-6 keeps a product a hair under a whole tenth from losing
    // that tenth.
    const auto tenths = static_cast<long>(std::max(0.0, seconds) * 10 + 1e-6);
    // For example, 754 tenths is 754 / 600 = 1 minute, 75 % 60 = 15 seconds and 4 tenths: 1:15.4.
    return Format("%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
}

std::vector<std::string> TrackerLines(const LivePlayState& state, const std::string& title) {
    std::vector<std::string> lines;
    lines.push_back(std::string(Bold) + " kov play  " + Reset + io::PrintableText(title) + "   " +
                    Bold + (state.paused ? "paused" : "playing") + Reset);
    lines.emplace_back();
    const LineRead& line = state.line;
    // Positions are counted from 1, as people count them ("1 of 14"); patterns and lines carry
    // the numbers the module gives them.
    lines.push_back(Format(" pos %3u of %-3u  pattern %2u  line %2u  speed %2u",
                           unsigned{line.order_pos} + 1, unsigned{state.position.order_count},
                           unsigned{line.pattern}, unsigned{line.line},
                           unsigned{state.position.speed}));
    const std::string pass =
        state.pass_cut ? "over " + ClockText(state.pass_seconds) : ClockText(state.pass_seconds);
    lines.push_back(" time " + ClockText(state.seconds) + " of " + pass + " (one pass)");
    lines.emplace_back();
    lines.push_back(std::string(Dim) + " ch  note ins eff  level" + Reset);
    // One row per entry; levels is indexed by the same channel, so it must hold at least as many
    // values as entries.
    for (std::size_t c = 0; c < state.entries.size(); ++c) {
        const ChannelEntry& entry = state.entries[c];
        lines.push_back(Format("  %zu  %s  %s  %s ", c + 1, NoteText(entry).c_str(),
                               InstrumentText(entry).c_str(), EffectText(entry).c_str()) +
                        Green + LevelMeter(state.levels[c], MeterCells) + Reset);
    }
    lines.emplace_back();
    lines.push_back(std::string(Dim) + " Space pause   \u2190 \u2192 order position   q quit" +
                    Reset);
    return lines;
}

}  // namespace kov
