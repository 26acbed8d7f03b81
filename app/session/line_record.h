// One line record of a module, decoded into its channel entries as the player reads them.
#ifndef KOV_APP_SESSION_LINE_RECORD_H
#define KOV_APP_SESSION_LINE_RECORD_H

#include <array>
#include <cstdint>

#include "player/module.h"

namespace kov {

// A channel entry: note byte (bits 3-0 note number, bits 6-4 octave, bit 7 instrument bit 4),
// instrument/effect byte (bits 7-4 instrument bits 3-0, bits 3-0 effect number) and the effect
// parameter, stored only when the effect number is not 0.
struct ChannelEntry {
    bool present = false;  // the line has an entry for this channel
    std::uint8_t note_byte = 0;
    std::uint8_t instrument_effect = 0;
    std::uint8_t parameter = 0;  // 0 when the effect number is 0

    std::uint8_t note() const { return note_byte & 0x0F; }
    std::uint8_t octave() const { return (note_byte >> 4) & 0x07; }
    std::uint8_t instrument() const { return EntryInstrument(note_byte, instrument_effect); }
    std::uint8_t effect() const { return instrument_effect & 0x0F; }
    bool operator==(const ChannelEntry&) const = default;
};

using LineEntries = std::array<ChannelEntry, ChannelCount>;

// The entries of the line record at offset `record` of the module at `module` (a 64 KiB block
// from ModuleMemory, so that every 16-bit offset lies inside it), by channel. As the player plays
// the record: entries for channels 9..127 are passed over, a channel with several entries ends
// with the last of them, and a pattern break (effect 0xD, parameter 0..63) is the last entry that
// plays. The record must end (an entry with the last-entry flag), as the check of a module makes
// sure before it is played.
LineEntries DecodeLineRecord(const std::uint8_t* module, std::uint16_t record);

}  // namespace kov

#endif
