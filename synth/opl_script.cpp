/*
 * Parses register-script text into its rate, its length and its time-stamped writes, then plays
 * them through a freshly built Ym3812. ParseOplScript reads the text line by line through a
 * three-state machine: the rate, then the length, then the writes. LineParser splits fields and
 * checks numbers, and each rejection throws ScriptError prefixed with the source and line.
 * RenderOplScript applies the writes in order and generates the samples between them.
 */
#include "synth/opl_script.h"

#include <charconv>

#include "synth/ym3812.h"

namespace synth {

namespace {

// Carries the source name and line number only so that Fail can prefix them to its message.
class LineParser {
  public:
    LineParser(std::string_view source, std::size_t line) : source_(source), line_(line) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ScriptError(std::string(source_) + ":" + std::to_string(line_) + ": " + what);
    }

    // Splits on spaces and tabs.
    static std::vector<std::string_view> Fields(std::string_view s) {
        std::vector<std::string_view> out;
        std::size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            const std::size_t start = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
            if (i > start) out.push_back(s.substr(start, i - start));
        }
        return out;
    }

    // from_chars takes no sign for an unsigned type, so "-1" and "+1" fail; a value above 32 bits
    // fails as out of range, and trailing characters fail the end check.
    std::uint32_t Decimal(std::string_view field, const char* what) const {
        std::uint32_t v = 0;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
        if (field.empty() || ec != std::errc() || end != field.data() + field.size())
            Fail(std::string(what) + " '" + std::string(field) +
                 "' is not a decimal number in range");
        return v;
    }

    // Exactly two characters, so "0x1F" and "F" fail; upper and lower case digits both parse.
    std::uint8_t Hex2(std::string_view field, const char* what) const {
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v, 16);
        if (field.size() != 2 || ec != std::errc() || end != field.data() + field.size())
            Fail(std::string(what) + " '" + std::string(field) + "' is not two hexadecimal digits");
        return static_cast<std::uint8_t>(v);
    }

  private:
    std::string_view source_;
    std::size_t line_;
};

}  // namespace

OplScript ParseOplScript(std::string_view text, std::string_view source) {
    OplScript script;
    // Which line comes next; comment and blank lines leave it unchanged.
    enum { WantRate, WantLength, Writes } expect = WantRate;
    std::size_t line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // Past the last newline this moves pos beyond the text, which ends the loop.
        pos = eol + 1;
        ++line_no;
        // Accepts CRLF line endings.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment must start at the first character; an indented '#' line is parsed as fields
        // and fails.
        if (!line.empty() && line.front() == '#') continue;

        // line_no counts comment and blank lines too, so messages match the file's own numbering.
        const LineParser p(source, line_no);
        const auto f = LineParser::Fields(line);
        if (f.empty()) continue;
        switch (expect) {
            case WantRate:
                if (f.size() != 2 || f[0] != "rate")
                    p.Fail("expected 'rate 49716' as the first line");
                script.rate = p.Decimal(f[1], "rate");
                if (script.rate != NativeRateHz)
                    p.Fail("rate " + std::to_string(script.rate) +
                           " is not the chip's native rate " + std::to_string(NativeRateHz));
                expect = WantLength;
                break;
            case WantLength:
                if (f.size() != 2 || f[0] != "length")
                    p.Fail("expected 'length SAMPLES' after the rate");
                script.length = p.Decimal(f[1], "length");
                if (script.length > MaxScriptLength)
                    p.Fail("length " + std::to_string(script.length) +
                           " is longer than one hour, the most a script may ask for (" +
                           std::to_string(MaxScriptLength) + " samples)");
                expect = Writes;
                break;
            case Writes: {
                if (f.size() != 3) p.Fail("expected 'SAMPLE RR VV'");
                const std::uint32_t sample = p.Decimal(f[0], "sample index");
                const std::uint8_t reg = p.Hex2(f[1], "register");
                const std::uint8_t value = p.Hex2(f[2], "value");
                if (sample >= script.length)
                    p.Fail("sample index " + std::to_string(sample) + " is not below the length " +
                           std::to_string(script.length));
                // Equal indices are allowed and keep file order.
                if (!script.writes.empty() && sample < script.writes.back().sample)
                    p.Fail("sample index " + std::to_string(sample) +
                           " is before the previous write's " +
                           std::to_string(script.writes.back().sample));
                script.writes.push_back({sample, reg, value});
                break;
            }
        }
    }
    // A script with no writes is valid; only a missing rate or length line is an error.
    if (expect == WantRate) throw ScriptError(std::string(source) + ": no 'rate' line");
    if (expect == WantLength) throw ScriptError(std::string(source) + ": no 'length' line");
    return script;
}

std::vector<std::int16_t> RenderOplScript(const OplScript& script) {
    // Zero-filled, one entry per sample; a length of 0 gives an empty result.
    std::vector<std::int16_t> out(script.length);
    Ym3812 chip;
    std::uint32_t done = 0;
    for (const ScriptWrite& w : script.writes) {
        // The parser already rejects such writes, but a script built in code may contain them.
        if (w.sample >= script.length) break;  // would act after the last sample
        // Writes sharing an index generate nothing between them. With writes at 0 and 100 and a
        // length of 150, the first write is applied at once, 100 samples follow, the second write
        // is applied, and then 50 samples.
        if (w.sample > done) {
            chip.Generate(out.data() + done, w.sample - done);
            done = w.sample;
        }
        chip.Write(w.reg, w.value);
    }
    // When the last write fell on the final sample index, this renders the one remaining sample.
    chip.Generate(out.data() + done, script.length - done);
    return out;
}

}  // namespace synth
