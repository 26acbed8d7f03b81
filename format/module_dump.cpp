#include "format/module_dump.h"

#include <bitset>
#include <map>

#include "format/module_info.h"
#include "player/module.h"

namespace kov {

namespace {

// Effects the readable cells accept (the others are written raw).
bool ReadableEffect(unsigned effect, unsigned param) {
    switch (effect) {
        case 0x0:
        case 0x1:
        case 0x2:
        case 0x3:
        case 0x5:
        case 0xA:
        case 0xF:
            return true;
        case EffectSetVolume:
        case EffectPatternBreak:
            return param <= 0x3F;
        default:
            return false;
    }
}

std::string HexByte(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

std::string TwoDigits(unsigned v) {
    return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// Note k (1..11) of a block is named by the semitone k above the block's C; note 12 is the C one
// octave up, written with the next octave's number.
std::string NoteName(unsigned note, unsigned block) {
    static constexpr const char* Names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 12) return "C-" + std::to_string(block + 1);
    return Names[note] + std::to_string(block);
}

std::string RawCell(const EntryInfo& e) {
    std::string s = "raw " + HexByte(e.note_byte) + " " + HexByte(e.inst_effect);
    if (e.param) s += " " + HexByte(*e.param);
    return s;
}

// The cell as note, instrument and effect, or nullopt when the compiler would not give these
// bytes back from one. `may_break`: nothing follows the entry in its pattern, as the compiler
// requires of a pattern break written readably.
std::optional<std::string> ReadableCell(const EntryInfo& e, bool may_break,
                                        const std::bitset<32>& defined) {
    const unsigned effect = EntryEffect(e.inst_effect);
    const unsigned param = e.param.value_or(0);
    const unsigned note = EntryNote(e.note_byte);
    const unsigned block = (e.note_byte >> 4) & 7;
    const unsigned instrument = EntryInstrument(e.note_byte, e.inst_effect);
    if (!ReadableEffect(effect, param)) return std::nullopt;
    if (effect == EffectPatternBreak && !may_break) return std::nullopt;
    std::string note_text;
    if (e.note_byte == 0) {
        if (instrument != 0 || effect == 0) return std::nullopt;
        note_text = "...";
    } else if (note == NoteKeyOff) {
        if (block != 0 || effect == EffectTonePorta) return std::nullopt;
        note_text = "OFF";
    } else {
        if (effect == EffectTonePorta && instrument != 0) return std::nullopt;
        note_text = NoteName(note, block);
    }
    if (instrument != 0 && !defined[instrument]) return std::nullopt;
    const std::string instrument_text = instrument == 0 ? ".." : TwoDigits(instrument);
    const std::string effect_text =
        effect == 0 ? "..." : HexByte(effect).substr(1) + HexByte(param);
    return note_text + " " + instrument_text + " " + effect_text;
}

// Description text that `description` lines give back: printable ASCII split at newlines, no
// piece with blanks at either end (the compiler trims them).
bool DescriptionAsLines(const std::string& d) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(d.find('\n', start), d.size());
        const std::string piece = d.substr(start, end - start);
        if (!piece.empty() && (piece.front() == ' ' || piece.back() == ' ')) return false;
        for (char c : piece) {
            if (c < 0x20 || c > 0x7E) return false;
        }
        if (end == d.size()) return true;
        start = end + 1;
    }
}

class Writer {
  public:
    Writer(const ModuleInfo& info, std::span<const std::uint8_t> bytes)
        : info_(info), bytes_(bytes) {}

    std::string Run() {
        Header();
        Instruments();
        Order();
        for (const PatternInfo& p : info_.patterns) Pattern(p);
        return out_;
    }

  private:
    void Header() {
        const std::uint8_t flags = *info_.flags;
        out_ += "# A KOV module, written by kov dump.\n";
        if (info_.signature != "KOV by VELNORA!!") {
            out_ += "# Its signature bytes 4-15 differed; the player does not read them.\n";
        }
        if (flags & 0x20) out_ += "# Its flags had bit 5 set; the player does not read it.\n";
        out_ += "\nspeed " + std::to_string(flags & FlagsSpeedMask) + "\n";
        out_ += (flags & FlagsNormalRate) ? "rate 18.2\n" : "rate 50\n";
        if (!info_.description) return;
        const std::string& d = *info_.description;
        if (DescriptionAsLines(d)) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = std::min(d.find('\n', start), d.size());
                const std::string piece = d.substr(start, end - start);
                out_ += piece.empty() ? "description\n" : "description " + piece + "\n";
                if (end == d.size()) break;
                start = end + 1;
            }
            return;
        }
        for (std::size_t i = 0; i < d.size(); i += 16) {
            out_ += "description-bytes";
            for (std::size_t k = i; k < d.size() && k < i + 16; ++k) {
                out_ += " 0x" + HexByte(static_cast<std::uint8_t>(d[k]));
            }
            out_ += "\n";
        }
    }

    // The definitions that count, in number order, as the compiler stores them.
    void Instruments() {
        std::map<unsigned, const InstrumentInfo*> effective;
        for (const InstrumentInfo& ins : info_.instruments) {
            if (!ins.replaced) effective[ins.number] = &ins;
        }
        for (const auto& [number, ins] : effective) {
            defined_[number] = true;
            const auto& r = ins->record;
            out_ += "\ninstrument " + std::to_string(number) + "\n";
            out_ += "  modulator " + Operator(r[1], r[3], r[5], r[7], r[10]) + "\n";
            out_ += "  carrier   " + Operator(r[0], r[2], r[4], r[6], r[9]) + "\n";
            if (r[8] > 0x0F) {
                out_ += "  channel   C0=0x" + HexByte(r[8]) + "\n";
            } else {
                out_ += "  channel   feedback=" + std::to_string((r[8] >> 1) & 7) +
                        " connection=" + ((r[8] & 1) ? "add" : "fm") + "\n";
            }
        }
    }

    static std::string Operator(unsigned r20, unsigned r40, unsigned r60, unsigned r80,
                                unsigned rE0) {
        std::string s =
            "mult=" + std::to_string(r20 & 0xF) + " level=" + std::to_string(r40 & 63) +
            " attack=" + std::to_string(r60 >> 4) + " decay=" + std::to_string(r60 & 0xF) +
            " sustain=" + std::to_string(r80 >> 4) + " release=" + std::to_string(r80 & 0xF);
        const auto flag = [&](const char* name, unsigned bit) {
            if (r20 & bit) s += std::string(" ") + name + "=1";
        };
        flag("tremolo", 0x80);
        flag("vibrato", 0x40);
        flag("hold", 0x20);
        flag("ksr", 0x10);
        if (r40 >> 6) s += " ksl=" + std::to_string(r40 >> 6);
        if (rE0 > 3) {
            s += " E0=0x" + HexByte(rE0);
        } else if (rE0 != 0) {
            s += " wave=" + std::to_string(rE0);
        }
        return s;
    }

    void Order() {
        std::string line;
        for (std::size_t i = 0; i < info_.order.size(); ++i) {
            const OrderInfo& o = info_.order[i];
            if (i % 16 == 0) {
                if (!line.empty()) out_ += line + "\n";
                line = "order";
            }
            line += o.jump ? " jump " + std::to_string(o.target) : " " + std::to_string(o.entry);
        }
        out_ += "\n" + line + "\n";
    }

    static bool Written(const PatternInfo& p) { return p.used || p.complete; }

    void Pattern(const PatternInfo& p) {
        if (!Written(p)) return;  // never read by the player
        // Records a pattern written above has as well are written once, under it: `pattern N = M`
        // when they are all of M's, `pattern N = M from L` when they are M's from line L on. 32
        // patterns on one full pattern's records, or on its tails, would otherwise give a text
        // many times the module's size, which compiled could come to more than a module may hold.
        if (const auto at = records_.find(p.offset); p.offset != 0 && at != records_.end()) {
            const auto [owner, line] = at->second;
            out_ += "\npattern " + std::to_string(p.number) + " = " + std::to_string(owner);
            if (p.offset != info_.Pattern(owner)->offset) out_ += " from " + std::to_string(line);
            out_ += "\n";
            return;
        }
        out_ += "\npattern " + std::to_string(p.number) + "\n";
        if (p.offset == 0) return;  // no line records
        WalkPattern(bytes_, p.offset, [this, &p](const LineInfo& line) {
            records_.emplace(line.offset,
                             std::pair{p.number, unsigned{LineNumber(line.line_byte)}});
            out_ += TwoDigits(LineNumber(line.line_byte));
            unsigned next_channel = 0;
            for (std::size_t k = 0; k < line.entries.size(); ++k) {
                const EntryInfo& e = line.entries[k];
                const unsigned channel = EntryChannel(e.channel_byte);
                for (; next_channel < channel; ++next_channel) out_ += " | ... .. ...";
                // The pattern is complete: its last record is the one with the last-line flag.
                const bool last =
                    (line.line_byte & LastLineFlag) != 0 && k + 1 == line.entries.size();
                out_ += " | " + ReadableCell(e, last, defined_).value_or(RawCell(e));
                next_channel = channel + 1;
            }
            out_ += "\n";
        });
    }

    const ModuleInfo& info_;
    std::span<const std::uint8_t> bytes_;
    std::bitset<32> defined_;
    std::string out_;
    // The line records written so far, by offset: the pattern they were written under, their line.
    std::map<std::size_t, std::pair<unsigned, unsigned>> records_;
};

// Unreferenced patterns are written only when they follow the rules a played one must.
bool WellFormedPattern(const PatternInfo& p, std::span<const std::uint8_t> bytes,
                       std::size_t data_start) {
    if (!p.complete || p.offset < data_start || p.offset >= bytes.size()) return false;
    bool well_formed = true;
    int previous_line = -1;
    WalkPattern(bytes, p.offset, [&](const LineInfo& line) {
        const int number = LineNumber(line.line_byte);
        if (number >= LinesPerPattern || number <= previous_line) well_formed = false;
        previous_line = number;
        int previous_channel = -1;
        for (const EntryInfo& e : line.entries) {
            const int channel = EntryChannel(e.channel_byte);
            const unsigned note = EntryNote(e.note_byte);
            if (channel >= ChannelCount || channel <= previous_channel) well_formed = false;
            if (note == 13 || note == 14 || (note == 0 && e.note_byte != 0)) well_formed = false;
            previous_channel = channel;
        }
    });
    return well_formed;
}

}  // namespace

std::string DumpModule(std::span<const std::uint8_t> bytes) {
    ModuleInfo info = DescribeModule(bytes);
    if (!info.broken.empty()) {
        const BrokenRule& first = info.broken.front();
        throw ModuleDumpError(
            first.offset, first.what + (first.refused ? ""
                                                      : " (a dump is made of modules that break "
                                                        "no rule of the format)"));
    }
    const std::size_t data_start = info.table_offset + PatternTableSize;
    for (PatternInfo& p : info.patterns) {
        if (!p.used && !WellFormedPattern(p, bytes, data_start)) p.complete = false;
    }
    return Writer(info, bytes).Run();
}

}  // namespace kov
