// `kov info --json`: the same facts as the text report, as one JSON object for scripts.
//
// Strings from outside (the file's name, the module's signature and description) are bytes, most
// often UTF-8 text: valid UTF-8 is written as it is, so a name in any script reads as itself. The
// controls are escaped as JSON has them (\u0000..\u001f, \u007f, and the C1 controls U+0080..U+009F
// as \u0080..\u009f, so that nothing a terminal obeys is printed raw). A byte that is not part of
// valid UTF-8 becomes \udcXX, XX the byte: the lone surrogate by which Python's "surrogateescape"
// carries such bytes, so that s.encode("utf-8", "surrogateescape") gives every string's bytes
// back.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "app/commands/info_report.h"
#include "app/io/printable_text.h"

namespace kov {

namespace {

std::string Escaped(unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    return escaped;
}

// Walks the bytes one character at a time; each branch moves i past exactly what it consumed, so
// no byte is read twice or skipped.
std::string Quoted(std::string_view bytes) {
    std::string s = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
            ++i;
        } else if (c < 0x80) {
            s += Escaped(c);
            ++i;
        } else if (const std::size_t n = io::Utf8CharacterLength(bytes.substr(i)); n > 0) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            if (c == 0xC2 && second < 0xA0) {
                s += Escaped(second);  // U+0080..U+009F
            } else {
                s.append(bytes.substr(i, n));
            }
            i += n;
        } else {
            s += Escaped(0xDC00 + c);
            ++i;
        }
    }
    return s + "\"";
}

std::string Bool(bool b) {
    return b ? "true" : "false";
}

// "name": value pairs, comma-separated in the order added.
class Object {
  public:
    // The value is inserted raw, so the caller must pass valid JSON; the comma goes in only once
    // text_ holds a pair, so the first pair has none.
    Object& Add(const char* name, const std::string& json) {
        text_ += (text_.empty() ? "" : ",") + std::string("\"") + name + "\":" + json;
        return *this;
    }
    // Integer fields are written in decimal through this overload.
    Object& Add(const char* name, std::size_t n) { return Add(name, std::to_string(n)); }
    std::string Json() const { return "{" + text_ + "}"; }

  private:
    std::string text_;
};

// A length above 1 means something follows the opening bracket, so every item but the first is
// preceded by a comma.
template <typename List, typename Each>
std::string Array(const List& list, Each each) {
    std::string s = "[";
    for (const auto& item : list) s += (s.size() > 1 ? "," : "") + each(item);
    return s + "]";
}

std::string Operator(const OperatorFields& f) {
    return Object()
        .Add("tremolo", f.tremolo)
        .Add("vibrato", f.vibrato)
        .Add("sustaining_envelope", f.sustaining_envelope)
        .Add("key_scale_rate", f.key_scale_rate)
        .Add("multiplier", f.multiplier)
        .Add("key_scale_level", f.key_scale_level)
        .Add("attenuation", f.attenuation)
        .Add("attack_rate", f.attack_rate)
        .Add("decay_rate", f.decay_rate)
        .Add("sustain_level", f.sustain_level)
        .Add("release_rate", f.release_rate)
        .Add("waveform", f.waveform)
        .Add("waveform_name", Quoted(WaveformName(f.waveform)))
        .Json();
}

// The record is written twice: as its raw bytes and decoded into modulator, carrier and channel
// fields.
std::string Instrument(const InstrumentInfo& ins) {
    const ChannelFields c = DecodeChannel(ins.record);
    return Object()
        .Add("number", ins.number)
        .Add("offset", ins.offset)
        .Add("replaced", Bool(ins.replaced))
        .Add("record", Array(ins.record, [](std::uint8_t b) { return std::to_string(b); }))
        .Add("modulator", Operator(DecodeOperator(ins.record, true)))
        .Add("carrier", Operator(DecodeOperator(ins.record, false)))
        .Add("feedback", c.feedback)
        .Add("connection", Quoted(c.additive ? "additive" : "fm"))
        .Json();
}

// A plain entry has only its offset and pattern; a jump carries its target and where it lands,
// with null for the landing and the pattern when it reaches none.
std::string OrderEntry(const OrderInfo& o) {
    Object j;
    j.Add("offset", o.offset);
    if (!o.jump) return j.Add("pattern", o.entry).Json();
    j.Add("jump", o.target);
    j.Add("lands_at", o.lands_at ? std::to_string(*o.lands_at) : "null");
    j.Add("pattern", o.pattern ? std::to_string(*o.pattern) : "null");
    return j.Json();
}

std::string Pattern(const PatternInfo& p) {
    return Object()
        .Add("number", p.number)
        .Add("offset", p.offset)
        .Add("bytes", p.size)
        .Add("line_records", p.records)
        .Add("same_as", p.same_as ? std::to_string(*p.same_as) : "null")
        .Add("used", Bool(p.used))
        .Add("complete", Bool(p.complete))
        .Json();
}

// Effect numbers start at 1, so slot 0 is never listed; an effect with no entries is left out.
std::string Effects(const ModuleInfo& info) {
    std::string s = "[";
    for (unsigned e = 1; e < info.effect_uses.size(); ++e) {
        if (info.effect_uses[e] == 0) continue;
        s += (s.size() > 1 ? "," : "") + Object()
                                             .Add("effect", e)
                                             .Add("name", Quoted(EffectName(e)))
                                             .Add("entries", info.effect_uses[e])
                                             .Json();
    }
    return s + "]";
}

// Null when the pass was not measured; the seconds are printed with six decimals and added
// unquoted, so 12.5 becomes the number 12.500000.
std::string Pass(const PassLength& pass) {
    if (!pass.measured) return "null";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", pass.seconds);
    return Object()
        .Add("ticks", pass.ticks)
        .Add("seconds", seconds)
        .Add("longer_than_limit", Bool(pass.cut))
        .Json();
}

// The rate is a fixed number chosen by the normal-rate bit and written unquoted as a number.
std::string Flags(std::uint8_t f) {
    return Object()
        .Add("byte", f)
        .Add("speed", f & FlagsSpeedMask)
        .Add("normal_rate", Bool(f & FlagsNormalRate))
        .Add("ticks_per_second", (f & FlagsNormalRate) ? "18.2" : "50")
        .Add("description", Bool(f & FlagsDescription))
        .Add("bit5", Bool(f & 0x20))
        .Json();
}

}  // namespace

std::string InfoJson(const std::string& file, const ModuleInfo& info, const PassLength& pass) {
    Object j;
    j.Add("file", Quoted(file));
    j.Add("size", info.size);
    j.Add("signature", Quoted(info.signature));
    j.Add("signature_accepted", Bool(info.signature_accepted));
    j.Add("version", info.version ? std::to_string(*info.version) : "null");
    j.Add("flags", info.flags ? Flags(*info.flags) : "null");
    j.Add("description", info.description ? Quoted(*info.description) : "null");
    // Instruments are capped while the count left out is kept: 70 instruments give 64 listed and 6
    // left out (with a cap of 64).
    const std::size_t listed = std::min(info.instruments.size(), MaxListedInstruments);
    j.Add("instruments", Array(std::span(info.instruments).first(listed), Instrument));
    j.Add("instruments_left_out", info.instruments.size() - listed);
    j.Add("order", Array(info.order, OrderEntry));
    j.Add("patterns", Array(info.patterns, Pattern));
    j.Add("effects", Effects(info));
    j.Add("pass", Pass(pass));
    j.Add("broken_rules", Array(info.broken, [](const BrokenRule& r) {
              return Object()
                  .Add("offset", r.offset)
                  .Add("rule", Quoted(r.what))
                  .Add("refused", Bool(r.refused))
                  .Json();
          }));
    // The broken rules arrive already capped, so their left-out count comes from the module's info
    // rather than being computed here.
    j.Add("broken_rules_left_out", info.broken_left_out);
    return j.Json() + "\n";
}

}  // namespace kov
