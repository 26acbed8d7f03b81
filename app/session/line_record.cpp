/*
 * Walks a line record's entries, each three or four bytes long, storing each under its channel so
 * a later entry replaces an earlier one, until the last-entry flag or a pattern break ends the
 * walk.
 */
#include "app/session/line_record.h"

namespace kov {

LineEntries DecodeLineRecord(const std::uint8_t* module, std::uint16_t record) {
    LineEntries line{};
    // Offsets wrap at 16 bits as the player's do.
    const auto at = [module](std::uint16_t base, int k) {
        return module[static_cast<std::uint16_t>(base + k)];
    };
    // Entries begin after the record's first byte.
    auto e = static_cast<std::uint16_t>(record + 1);
    for (;;) {
        const std::uint8_t channel_byte = at(e, 0);
        ChannelEntry entry;
        entry.present = true;
        entry.note_byte = at(e, 1);
        entry.instrument_effect = at(e, 2);
        const std::uint8_t length = ChannelEntryLength(entry.instrument_effect);
        if (length == 4) entry.parameter = at(e, 3);
        const std::uint8_t channel = EntryChannel(channel_byte);
        // Entries for higher channels are not stored, yet their last-entry flag still ends the
        // record.
        if (channel < ChannelCount) {
            line[channel] = entry;
            // The player leaves the line at a pattern break's entry.
            if (entry.effect() == EffectPatternBreak && entry.parameter < LinesPerPattern) break;
        }
        if (channel_byte & LastEntryFlag) break;
        e = static_cast<std::uint16_t>(e + length);
    }
    return line;
}

}  // namespace kov
