// `kov info` for people: one section per part of the module, offsets in decimal. The file's name
// and the module's text (signature, description) are shown printable: valid UTF-8 as it is, any
// other byte and every control as \xNN (io::PrintableText).
#include <algorithm>
#include <cstdio>

#include "app/commands/info_report.h"
#include "app/io/printable_text.h"
#include "format/number_text.h"

namespace kov {

namespace {

// InfoText appends section after section to one string: the file's size, the header, the
// instruments, the order list, the patterns, the effects, the pass length and the rules broken.
// Each section helper takes the output string and appends its own lines, so their order of calls
// is the report's order. The order and pattern sections are left out whole when the module has no
// order list or pattern table (offset 0). Text from the file goes through io::PrintableText and
// large counts through WithThousands; Hex shows the version and flags bytes with at least two
// lowercase hex digits.
std::string Hex(unsigned v) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", v);
    return hex;
}

// The six envelope and waveform fields are always shown; the optional ones follow only when set,
// so a plain operator keeps a short line.
std::string Operator(const OperatorFields& f) {
    std::string s = "multiplier " + std::to_string(f.multiplier) + ", attenuation " +
                    std::to_string(f.attenuation) + ", attack rate " +
                    std::to_string(f.attack_rate) + ", decay rate " + std::to_string(f.decay_rate) +
                    ", sustain level " + std::to_string(f.sustain_level) + ", release rate " +
                    std::to_string(f.release_rate) + ", waveform " + std::to_string(f.waveform) +
                    " (" + WaveformName(f.waveform) + ")";
    if (f.key_scale_level) s += ", key-scale level " + std::to_string(f.key_scale_level);
    if (f.sustaining_envelope) s += ", sustaining envelope";
    if (f.key_scale_rate) s += ", key-scale rate";
    if (f.tremolo) s += ", tremolo";
    if (f.vibrato) s += ", vibrato";
    return s;
}

void Header(std::string& out, const ModuleInfo& info) {
    out += "signature    \"" + io::PrintableText(info.signature) + "\"" +
           (info.signature_accepted ? "" : " (not 'KOV ')") + "\n";
    if (info.version) {
        // The version is checked against ModuleVersion, whose value the message spells out as
        // 0x10.
        out += "version      " + Hex(*info.version) +
               (*info.version == ModuleVersion ? "" : " (not 0x10)") + "\n";
    }
    if (info.flags) {
        const unsigned f = *info.flags;
        out +=
            "flags        " + Hex(f) + ": speed " + std::to_string(f & FlagsSpeedMask) +
            ((f & FlagsNormalRate) ? ", the timer's normal 18.2 ticks a second (slow-timer bit 6)"
                                   : ", 50 ticks a second") +
            ((f & FlagsDescription) ? ", a description follows" : ", no description") +
            ((f & 0x20) ? ", bit 5 set (not read)" : "") + "\n";
    }
    // Each line of the description gets its own row: the first under the label, the rest indented
    // to the same column.
    if (info.description) {
        std::string d = *info.description;
        std::string line;
        std::string prefix = "description  ";
        std::size_t start = 0;
        for (std::size_t listed = 0;; ++listed) {
            // Once the cap is reached, the rest is counted as its newlines plus one: with 66
            // lines, 64 are listed, one newline remains after the 64th, so "and 2 more lines".
            if (listed == MaxListedDescriptionLines) {
                const auto more =
                    std::count(d.begin() + static_cast<std::ptrdiff_t>(start), d.end(), '\n') + 1;
                out += prefix + "and " + WithThousands(static_cast<std::size_t>(more)) +
                       " more lines\n";
                break;
            }
            // With no newline left, find returns npos and min turns it into the description's end,
            // so the last line runs to the end.
            const std::size_t end = std::min(d.find('\n', start), d.size());
            out += prefix + io::PrintableText(d.substr(start, end - start)) + "\n";
            prefix = "             ";
            // A description that ends in a newline therefore shows a last, empty row before the
            // loop stops.
            if (end == d.size()) break;
            start = end + 1;
        }
    }
}

void Instruments(std::string& out, const ModuleInfo& info) {
    // The heading counts every instrument in the file, listed or not.
    out += "instruments  " + std::to_string(info.instruments.size()) + "\n";
    for (std::size_t i = 0; i < info.instruments.size() && i < MaxListedInstruments; ++i) {
        const InstrumentInfo& ins = info.instruments[i];
        const ChannelFields c = DecodeChannel(ins.record);
        out += "  " + std::to_string(ins.number) + " at offset " + std::to_string(ins.offset) +
               (ins.replaced ? " (replaced by a later definition)" : "") + "\n";
        out += "    modulator  " + Operator(DecodeOperator(ins.record, true)) + "\n";
        out += "    carrier    " + Operator(DecodeOperator(ins.record, false)) + "\n";
        out += "    channel    feedback " + std::to_string(c.feedback) + ", connection " +
               (c.additive ? "additive" : "FM") + "\n";
    }
    // With 70 instruments and a cap of 64, this prints "and 6 more".
    if (info.instruments.size() > MaxListedInstruments) {
        out += "  and " + WithThousands(info.instruments.size() - MaxListedInstruments) +
               " more (the first " + std::to_string(MaxListedInstruments) + " are listed)\n";
    }
}

// Positions are counted from 1, as people count them; a jump is written as a module source writes
// it, 'jump N' with N counted from 0 (the byte the module stores), and the position it goes to.
void Order(std::string& out, const ModuleInfo& info) {
    if (info.order_offset == 0) return;
    out += "order        " + std::to_string(info.order.size()) + " entries at offset " +
           std::to_string(info.order_offset) + "\n";
    for (std::size_t i = 0; i < info.order.size(); ++i) {
        const OrderInfo& o = info.order[i];
        out += "  " + std::to_string(i + 1) + ": ";
        if (!o.jump) {
            out += "pattern " + std::to_string(o.entry) + "\n";
            continue;
        }
        // The stored target counts from 0 and the position from 1: jump 3 goes to position 4.
        out += "jump " + std::to_string(o.target) + " to position " + std::to_string(o.target + 1);
        if (o.lands_at) {
            out += ", which plays pattern " + std::to_string(*o.pattern);
            // The landing position is added only when it differs from the target, e.g. a jump to
            // position 4 that first plays a pattern at position 6.
            if (*o.lands_at != o.target) out += " at position " + std::to_string(*o.lands_at + 1);
        } else {
            out += ", which leads to no pattern";
        }
        out += "\n";
    }
}

void Patterns(std::string& out, const ModuleInfo& info) {
    if (info.table_offset == 0) return;
    out +=
        "patterns     pattern offset table at offset " + std::to_string(info.table_offset) + "\n";
    for (const PatternInfo& p : info.patterns) {
        out += "  " + std::to_string(p.number) + ": ";
        // Offset 0 takes precedence over sharing, since such a pattern has no records to share.
        if (p.offset == 0) {
            out += "no line records (64 empty lines)";
        } else if (p.same_as) {
            out += "offset " + std::to_string(p.offset) + ", the line records of pattern " +
                   std::to_string(*p.same_as);
        } else {
            out += "offset " + std::to_string(p.offset) + ", " + WithThousands(p.size) +
                   " bytes, " + WithThousands(p.records) + " line records";
            if (!p.complete) out += ", cut short";
        }
        out += p.used ? "\n" : ", not in the order list\n";
    }
}

void Effects(std::string& out, const ModuleInfo& info) {
    out += "effects";
    bool any = false;
    for (unsigned e = 1; e < info.effect_uses.size(); ++e) {
        if (info.effect_uses[e] == 0) continue;
        // The effect number is one uppercase hex digit and its name padded to 36 columns, so the
        // counts line up in one column.
        char line[96];
        std::snprintf(line, sizeof line, "\n  %X %-36s %s %s", e, EffectName(e),
                      WithThousands(info.effect_uses[e]).c_str(),
                      info.effect_uses[e] == 1 ? "entry" : "entries");
        out += line;
        any = true;
    }
    // The six spaces put "none" in the same column as the other sections' values.
    out += any ? "\n" : "      none\n";
}

}  // namespace

std::string InfoText(const std::string& file, const ModuleInfo& info, const PassLength& pass) {
    std::string out = io::PrintableText(file) + ": " + WithThousands(info.size) + " bytes\n";
    Header(out, info);
    Instruments(out, info);
    Order(out, info);
    Patterns(out, info);
    Effects(out, info);
    // Left out when the pass was not measured; a pass cut at the limit is prefixed "longer than",
    // since its ticks and seconds stop there.
    if (pass.measured) {
        char line[128];
        std::snprintf(line, sizeof line, "one pass     %s%s ticks, %.2f s\n",
                      pass.cut ? "longer than " : "", WithThousands(pass.ticks).c_str(),
                      pass.seconds);
        out += line;
    }
    out += "rules broken";
    if (info.broken.empty()) out += " none";
    out += "\n";
    for (const BrokenRule& r : info.broken) {
        out += "  offset " + std::to_string(r.offset) + ": " + r.what +
               (r.refused ? " [refused]" : " [played in a defined way]") + "\n";
    }
    // The rules left out are only ones played in a defined way, so every refusal appears in the
    // list above.
    if (info.broken_left_out > 0) {
        out += "  and " + WithThousands(info.broken_left_out) +
               " more played in a defined way (the first " + std::to_string(MaxListedRules) +
               " by offset are listed)\n";
    }
    return out;
}

}  // namespace kov
