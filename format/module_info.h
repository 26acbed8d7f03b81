// What a module is, read from its bytes without playing it: the header, the instruments, the
// order list with its jumps followed, the patterns and their sizes, the effects used, and every
// rule of the format the module breaks, at its byte offset.
//
// The rules come in two kinds (see "Module files" in the README): what the structural check
// refuses (CheckModule is the one judge of that; its fault is reported as it gives it) and what
// the player plays in a defined way, which is found here. Every read is bounded by the file, so
// a refused or cut module is described as far as its bytes go.
#ifndef KOV_FORMAT_MODULE_INFO_H
#define KOV_FORMAT_MODULE_INFO_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "player/module.h"

namespace kov {

struct InstrumentInfo {
    std::size_t offset;  // of the instrument number
    std::uint8_t number;
    std::array<std::uint8_t, InstrumentRecordSize> record;
    bool replaced;  // a later definition of the same number takes its place
};

// An operator's registers in the fields the chip gives them (YM3812):
//   0x20  bit 7 tremolo, bit 6 vibrato, bit 5 sustaining envelope, bit 4 key-scale rate,
//         bits 3-0 frequency multiplier
//   0x40  bits 7-6 key-scale level, bits 5-0 attenuation (0.75 dB steps)
//   0x60  bits 7-4 attack rate, bits 3-0 decay rate
//   0x80  bits 7-4 sustain level, bits 3-0 release rate
//   0xE0  bits 1-0 waveform (the chip ignores the others)
struct OperatorFields {
    unsigned tremolo, vibrato, sustaining_envelope, key_scale_rate, multiplier;
    unsigned key_scale_level, attenuation;
    unsigned attack_rate, decay_rate, sustain_level, release_rate, waveform;
};

// The modulator's or the carrier's registers of an instrument record.
OperatorFields DecodeOperator(const std::array<std::uint8_t, InstrumentRecordSize>& record,
                              bool modulator);

// The channel's register 0xC0: bits 3-1 feedback, bit 0 connection (0 FM, 1 additive).
struct ChannelFields {
    unsigned feedback;
    bool additive;
};
ChannelFields DecodeChannel(const std::array<std::uint8_t, InstrumentRecordSize>& record);

struct OrderInfo {
    std::size_t offset;
    std::uint8_t entry;  // as stored
    bool jump;
    unsigned target;  // a jump's position, bits 6-0
    // Where play goes on: the pattern entry reached by following the jumps, or nullopt when the
    // jumps lead nowhere (a target past the list or a cycle: refused).
    std::optional<unsigned> lands_at;
    std::optional<unsigned> pattern;  // the pattern played there
};

struct EntryInfo {
    std::size_t offset;
    std::uint8_t channel_byte;
    std::uint8_t note_byte;
    std::uint8_t inst_effect;
    std::optional<std::uint8_t> param;
};

struct LineInfo {
    std::size_t offset;  // of the line byte
    std::uint8_t line_byte;
    std::vector<EntryInfo> entries;
};

struct PatternInfo {
    unsigned number;
    std::size_t offset;   // from the pattern offset table; 0 for a pattern without line records
    std::size_t size;     // bytes from its offset to the end of its last complete record
    std::size_t records;  // its complete line records
    bool used;            // an order entry names it
    bool complete;        // its records end with the last-line flag inside the file
    // The lower-numbered pattern whose offset it shares: the same line records, described (and
    // their rules found) once, there.
    std::optional<unsigned> same_as;
};

// What a walk over a pattern's line records found.
struct PatternWalk {
    std::size_t size = 0;     // bytes from the first record to the end of the last complete one
    std::size_t records = 0;  // complete records
    bool complete = false;    // the last-line flag was reached inside the file
};

// Hands `each` the line records of the pattern whose first record is at `first`, in stored order,
// as far as the file holds them whole (the last-line flag ends them). The records are read from
// the bytes as they are walked, one at a time: nothing of the pattern is kept.
PatternWalk WalkPattern(std::span<const std::uint8_t> bytes, std::size_t first,
                        const std::function<void(const LineInfo&)>& each);

struct BrokenRule {
    std::size_t offset;
    std::string what;
    // true: the structural check refuses the module (or the player refuses its signature or
    // version); false: the player plays it in a defined way.
    bool refused;
};

// The most rules played in a defined way that a description lists: the first this many by their
// offsets. A module of 64 KB can break a rule in nearly every entry of 32 patterns; the rest are
// counted (ModuleInfo::broken_left_out), not kept. The refusals (at most two: the player's and the
// structural check's) are always listed.
inline constexpr std::size_t MaxListedRules = 100;

struct ModuleInfo {
    std::size_t size = 0;
    std::string signature;  // the first 16 bytes, or as many as there are
    std::optional<std::uint8_t> version;
    std::optional<std::uint8_t> flags;
    bool signature_accepted = false;  // bytes 0-3 are "KOV "
    std::optional<std::string> description;
    std::vector<InstrumentInfo> instruments;
    std::size_t order_offset = 0;  // of the count byte; 0 when the file ends before it
    std::vector<OrderInfo> order;
    std::size_t table_offset = 0;            // 0 when the file ends before the whole table
    std::vector<PatternInfo> patterns;       // those with line records or named by the order list
    std::array<unsigned, 16> effect_uses{};  // entries per effect number in the patterns played
    std::vector<BrokenRule> broken;          // in the order of their offsets
    std::size_t broken_left_out = 0;         // rules played in a defined way beyond MaxListedRules

    bool Refused() const;
    const PatternInfo* Pattern(unsigned number) const;
};

ModuleInfo DescribeModule(std::span<const std::uint8_t> bytes);

// Names as the format's documents give them, for reports.
const char* EffectName(unsigned effect);      // "pitch slide up", ... "none" for 4, 6-9, B, E
const char* WaveformName(unsigned waveform);  // "sine", "half sine", ...

}  // namespace kov

#endif
