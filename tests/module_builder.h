// Builds KOV modules byte by byte for tests.
#ifndef KOV_TESTS_MODULE_BUILDER_H
#define KOV_TESTS_MODULE_BUILDER_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovtest {

// One channel entry as Build writes it: the channel byte, the note byte, the byte holding the
// instrument's low bits and the effect, then the parameter. Build sets bit 7 of the channel byte
// on a line's last entry.
struct Entry {
    std::uint8_t channel;
    std::uint8_t note_byte;
    std::uint8_t inst_effect;
    std::uint8_t param = 0;  // written only when the effect is not 0
};

// A channel entry from its parts: note 0..15, octave 0..7, instrument 0..31, effect 0..15.
inline Entry Ev(std::uint8_t channel, std::uint8_t note, std::uint8_t octave,
                std::uint8_t instrument = 0, std::uint8_t effect = 0, std::uint8_t param = 0) {
    // Bit 7 holds instrument bit 4, bits 4 to 6 the octave and bits 0 to 3 the note. For example,
    // Ev(0, 1, 4, 1, 3, 5) gives (4 << 4) | 1 = 0x41.
    const std::uint8_t note_byte =
        static_cast<std::uint8_t>(((instrument >> 4) << 7) | (octave << 4) | note);
    // The instrument's low four bits go in the high nibble and the effect in the low nibble: 0x13
    // for instrument 1 with effect 3, so parameter 5 is written.
    return Entry{channel, note_byte, static_cast<std::uint8_t>(((instrument & 15) << 4) | effect),
                 param};
}
// An entry with only an effect (note byte 0).
inline Entry Fx(std::uint8_t channel, std::uint8_t effect, std::uint8_t param) {
    return Entry{channel, 0, effect, param};
}

struct Line {
    std::uint8_t line;
    std::vector<Entry> entries;
};

using Instrument = std::array<std::uint8_t, 11>;

// The defaults make a minimal module: no instruments, one order entry naming pattern 0, and no
// patterns, so every table entry is 0.
struct ModuleBuilder {
    std::string signature = "KOV by VELNORA!!";
    std::uint8_t version = 0x10;
    std::uint8_t flags = 0x04;  // Speed 4, 50 ticks a second, no description
    std::optional<std::string> description;
    std::vector<std::pair<std::uint8_t, Instrument>> instruments;
    std::vector<std::uint8_t> orders{0};
    std::map<int, std::vector<Line>> patterns;
    std::map<int, std::uint16_t> forced_offsets;  // pattern table entries to write as given

    // Offset of the pattern offset table in the built module.
    std::size_t TableOffset() const {
        // The 16-byte signature, the version and the flags take 18 bytes.
        std::size_t p = 18;
        if (description) p += description->size() + 1;
        // Each instrument takes its number byte and 11 record bytes, and one zero byte ends the
        // list.
        p += instruments.size() * 12 + 1;
        // The order count byte comes next, then one byte per entry. Song() comes to 18 + 5 + 25 +
        // 1 + 3 = 52.
        return p + 1 + orders.size();
    }

    std::vector<std::uint8_t> Build() const {
        std::vector<std::uint8_t> m(signature.begin(), signature.end());
        // The signature is padded with spaces or cut to exactly 16 bytes.
        m.resize(16, ' ');
        m.push_back(version);
        // Bit 0x80 is set exactly when a description follows, whatever `flags` holds.
        m.push_back(description ? static_cast<std::uint8_t>(flags | 0x80) : flags);
        if (description) {
            m.insert(m.end(), description->begin(), description->end());
            m.push_back(0);
        }
        for (const auto& [n, rec] : instruments) {
            m.push_back(n);
            m.insert(m.end(), rec.begin(), rec.end());
        }
        m.push_back(0);
        m.push_back(static_cast<std::uint8_t>(orders.size()));
        m.insert(m.end(), orders.begin(), orders.end());
        const std::size_t table = m.size();
        // The table has room for 32 two-byte offsets, and a pattern left out of `patterns` keeps
        // 0.
        m.resize(table + 64, 0);
        for (const auto& [p, lines] : patterns) {
            const std::size_t at = m.size();
            // Each offset is stored low byte first and points at the pattern's first line record.
            m[table + 2 * p] = static_cast<std::uint8_t>(at & 0xFF);
            m[table + 2 * p + 1] = static_cast<std::uint8_t>(at >> 8);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const Line& l = lines[i];
                // Bit 7 of the line byte marks the pattern's last record.
                m.push_back(static_cast<std::uint8_t>(l.line | (i + 1 == lines.size() ? 0x80 : 0)));
                for (std::size_t j = 0; j < l.entries.size(); ++j) {
                    const Entry& e = l.entries[j];
                    m.push_back(static_cast<std::uint8_t>(e.channel |
                                                          (j + 1 == l.entries.size() ? 0x80 : 0)));
                    m.push_back(e.note_byte);
                    m.push_back(e.inst_effect);
                    // The parameter byte is written only when the effect nibble is not 0.
                    if (e.inst_effect & 0x0F) m.push_back(e.param);
                }
            }
        }
        // These run after the records, so they override the offsets just written. Records for the
        // same pattern are still emitted.
        for (const auto& [p, off] : forced_offsets) {
            m[table + 2 * p] = static_cast<std::uint8_t>(off & 0xFF);
            m[table + 2 * p + 1] = static_cast<std::uint8_t>(off >> 8);
        }
        return m;
    }
};

}  // namespace kovtest

#endif
