// Compiler for the text form of a KOV module.
//
// The text is read line by line. Headings (`speed`, `rate`, `description`,
// `description-bytes`, `instrument`, `pattern`, `order`) start at the left; the lines of an
// instrument (`modulator`, `carrier`, `channel`) and of a pattern (line number, then one cell per
// channel between `|`) follow their heading. A line whose first non-blank character is `#` is a
// comment.
//
// Output layout (offsets from the first byte):
//   0   the 16-byte signature, version 0x10, flags (bits 0-4 speed, bit 6 slow timer,
//       bit 7 description follows)
//   18  description bytes and a closing 0 (when there is a description)
//       instrument list: number, 11 register bytes ... closing 0
//       order list: count, entries (pattern number, or 0x80 | position for a jump)
//       pattern offset table: 32 little-endian offsets, 0 for a pattern without records; a
//       pattern written `pattern N = M` has the offset of M (the same records, stored once),
//       one written `pattern N = M from L` the offset of M's record of line L
//       line records of patterns 0..31 in number order
#include "format/module_source.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "format/module_check.h"
#include "format/number_text.h"
#include "format/source_text.h"
#include "format/words.h"
#include "player/module.h"

namespace kovdata {
namespace {

// Positions of the registers inside an 11-byte instrument record.
enum RecordByte {
    Carrier20 = 0,
    Modulator20 = 1,
    Carrier40 = 2,
    Modulator40 = 3,
    Carrier60 = 4,
    Modulator60 = 5,
    Carrier80 = 6,
    Modulator80 = 7,
    ChannelC0 = 8,
    CarrierE0 = 9,
    ModulatorE0 = 10,
};

// Effect numbers of the format that do something.
constexpr uint8_t PitchUp = 0x1;
constexpr uint8_t PitchDown = 0x2;
constexpr uint8_t TonePortaVolSlide = 0x5;
constexpr uint8_t VolumeSlide = 0xA;
constexpr uint8_t SetVolume = 0xC;
constexpr uint8_t PatternBreak = 0xD;
constexpr uint8_t SetSpeed = 0xF;

struct Instrument {
    int number = 0;
    int line = 0;
    std::array<uint8_t, 11> record{};
    bool has_modulator = false;
    bool has_carrier = false;
    bool has_channel = false;
};

struct Entry {
    int channel = 0;
    uint8_t note_byte = 0;
    uint8_t inst_effect = 0;
    std::optional<uint8_t> param;
    int instrument = 0;  // for the check that it is defined
    bool raw = false;    // written as its bytes: stored as given, judged only by the format
};

struct Line {
    int number = 0;
    int source_line = 0;
    std::vector<Entry> entries;
};

struct Pattern {
    int number = 0;
    int line = 0;
    std::vector<Line> lines;
    int break_line = -1;         // pattern line that holds a pattern break, or -1
    std::optional<int> same_as;  // `pattern N = M`: the lower-numbered pattern whose lines it plays
    int from_line = -1;          // `... from L`: M's lines from its record of line L on
};

struct OrderEntry {
    bool jump = false;
    int value = 0;
    int line = 0;
};

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A decimal number, or a hexadecimal one written with 0x. nullopt when `s` is neither.
std::optional<long> ParseNumber(std::string_view s) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty() || s.size() > 8) return std::nullopt;
    long value = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
    }
    return value;
}

std::string Quote(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// A channel as people count them, in the messages: the cells of a pattern line are channels 1 to 9
// from left to right; the module stores them as 0 to 8.
std::string Channel(int channel) {
    return "channel " + std::to_string(channel + 1);
}

class Compiler {
  public:
    Compiler(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    std::vector<uint8_t> Run() {
        size_t pos = 0;
        int number = 0;
        while (pos <= text_.size()) {
            size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view raw = text_.substr(pos, end - pos);
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            line_ = ++number;
            ParseLine(raw);
            pos = end + 1;
        }
        line_ = number;
        EndBlock();
        Check();
        return Assemble();
    }

  private:
    enum class Block { None, Instrument, Pattern };

    [[noreturn]] void Fail(const std::string& message) const {
        throw SourceError(file_, line_, message);
    }
    [[noreturn]] void FailAt(int line, const std::string& message) const {
        throw SourceError(file_, line, message);
    }

    int Number(std::string_view word, const std::string& what, long min, long max) const {
        std::optional<long> v = ParseNumber(word);
        if (!v) Fail(what + ": " + Quote(word) + " is not a number");
        if (*v < min || *v > max) {
            Fail(what + " " + std::string(word) + " is out of range " + std::to_string(min) + ".." +
                 std::to_string(max));
        }
        return static_cast<int>(*v);
    }

    void ParseLine(std::string_view raw) {
        for (char c : raw) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                Fail("control character in the text");
            }
        }
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') return;

        if (line.front() >= '0' && line.front() <= '9') {
            if (block_ != Block::Pattern) {
                Fail("a pattern line must follow a 'pattern' heading");
            }
            ParsePatternLine(line);
            return;
        }

        std::vector<std::string_view> words = SplitWords(line);
        std::string_view keyword = words.front();
        if (keyword == "modulator" || keyword == "carrier" || keyword == "channel") {
            if (block_ != Block::Instrument) {
                Fail(Quote(keyword) + " must follow an 'instrument' heading");
            }
            ParseInstrumentLine(keyword, words);
            return;
        }

        EndBlock();
        if (keyword == "speed") {
            if (words.size() != 2) Fail("write 'speed N' with N ticks per line, 0..31");
            if (speed_) Fail("'speed' is given twice");
            speed_ = Number(words[1], "speed", 0, 31);
        } else if (keyword == "rate") {
            if (words.size() != 2) Fail("write 'rate 50' or 'rate 18.2'");
            if (words[1] != "50" && words[1] != "18.2") {
                Fail("rate " + std::string(words[1]) +
                     ": the player ticks 50 times a second or at the timer's 18.2");
            }
            if (rate_line_) Fail("'rate' is given twice");
            slow_timer_ = words[1] == "18.2";
            rate_line_ = line_;
        } else if (keyword == "description-bytes") {
            ParseDescriptionBytes(words);
        } else if (keyword == "description") {
            if (description_bytes_line_) {
                Fail("'description' and 'description-bytes' cannot be mixed (see line " +
                     std::to_string(description_bytes_line_) + ")");
            }
            description_line_ = line_;
            std::string_view rest = Trim(line.substr(keyword.size()));
            for (char c : rest) {
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                    Fail("description: only printable ASCII characters may be used");
                }
            }
            if (description_) {
                description_->push_back('\n');
            } else {
                description_.emplace();
            }
            description_->append(rest);
        } else if (keyword == "instrument") {
            if (words.size() < 2) Fail("write 'instrument N name' with N 1..31");
            int n = Number(words[1], "instrument number", 1, 31);
            for (const Instrument& other : instruments_) {
                if (other.number == n) {
                    Fail("instrument " + std::to_string(n) + " is already defined on line " +
                         std::to_string(other.line));
                }
            }
            instruments_.push_back(Instrument{n, line_, {}, false, false, false});
            block_ = Block::Instrument;
        } else if (keyword == "pattern") {
            const bool shared =
                (words.size() == 4 || (words.size() == 6 && words[4] == "from")) && words[2] == "=";
            if (words.size() != 2 && !shared) {
                Fail(
                    "write 'pattern N' with N 0..31, or 'pattern N = M' for a pattern that plays "
                    "the lines of pattern M ('pattern N = M from L': from its line L on)");
            }
            int n = Number(words[1], "pattern number", 0, PatternCount - 1);
            for (const Pattern& other : patterns_) {
                if (other.number == n) {
                    Fail("pattern " + std::to_string(n) + " is already defined on line " +
                         std::to_string(other.line));
                }
            }
            Pattern pattern{n, line_, {}, -1, std::nullopt};
            if (shared) {
                // Numbered below: the records are laid out in number order, so M's are in place
                // when N takes their offset, and a dump writes the lines under the first number.
                const int m = Number(words[3], "pattern number", 0, PatternCount - 1);
                if (m >= n) {
                    Fail("pattern " + std::to_string(n) + " = " + std::to_string(m) +
                         ": a pattern can play the lines of a pattern numbered below it only");
                }
                pattern.same_as = m;
                if (words.size() == 6) {
                    pattern.from_line = Number(words[5], "line number", 0, LinesPerPattern - 1);
                }
            }
            patterns_.push_back(pattern);
            block_ = Block::Pattern;
        } else if (keyword == "order") {
            ParseOrder(words);
        } else {
            Fail("unknown heading " + Quote(keyword));
        }
    }

    // The description as byte values, for text that the `description` lines cannot carry: any
    // bytes 1..255, control bytes and leading or trailing blanks included. The lines are joined
    // with nothing between them.
    void ParseDescriptionBytes(const std::vector<std::string_view>& words) {
        if (description_line_) {
            Fail("'description-bytes' and 'description' cannot be mixed (see line " +
                 std::to_string(description_line_) + ")");
        }
        if (words.size() < 2) Fail("write 'description-bytes' and byte values 1..255");
        description_bytes_line_ = line_;
        if (!description_) description_.emplace();
        for (size_t i = 1; i < words.size(); ++i) {
            description_->push_back(
                static_cast<char>(Number(words[i], "description byte", 1, 255)));
        }
    }

    // Closes an instrument block: all three of its lines must have been given.
    void EndBlock() {
        if (block_ == Block::Instrument) {
            const Instrument& ins = instruments_.back();
            const char* missing = !ins.has_modulator ? "modulator"
                                  : !ins.has_carrier ? "carrier"
                                  : !ins.has_channel ? "channel"
                                                     : nullptr;
            if (missing) {
                FailAt(ins.line, "instrument " + std::to_string(ins.number) + " has no '" +
                                     missing + "' line");
            }
        }
        block_ = Block::None;
    }

    // --- instruments -----------------------------------------------------------------

    struct Field {
        const char* name;
        int reg;  // 0: 0x20 group, 1: 0x40, 2: 0x60, 3: 0x80, 4: 0xE0
        int shift;
        int max;
        bool required;
    };

    static constexpr std::array<Field, 12> OperatorFields{{
        {"tremolo", 0, 7, 1, false},
        {"vibrato", 0, 6, 1, false},
        {"hold", 0, 5, 1, false},
        {"ksr", 0, 4, 1, false},
        {"mult", 0, 0, 15, true},
        {"ksl", 1, 6, 3, false},
        {"level", 1, 0, 63, true},
        {"attack", 2, 4, 15, true},
        {"decay", 2, 0, 15, true},
        {"sustain", 3, 4, 15, true},
        {"release", 3, 0, 15, true},
        {"wave", 4, 0, 3, false},
    }};
    static constexpr std::array<const char*, 5> RegisterNames{{"20", "40", "60", "80", "E0"}};

    // Splits `name=value` words; each name once.
    std::map<std::string, std::string_view> Assignments(
        const std::vector<std::string_view>& words) const {
        std::map<std::string, std::string_view> out;
        for (size_t i = 1; i < words.size(); ++i) {
            size_t eq = words[i].find('=');
            if (eq == std::string_view::npos || eq == 0 || eq + 1 == words[i].size()) {
                Fail("expected name=value, got " + Quote(words[i]));
            }
            std::string name(words[i].substr(0, eq));
            if (name == "e0") name = "E0";
            if (name == "c0") name = "C0";
            if (!out.emplace(name, words[i].substr(eq + 1)).second) {
                Fail(Quote(name) + " is given twice");
            }
        }
        return out;
    }

    void ParseInstrumentLine(std::string_view keyword, const std::vector<std::string_view>& words) {
        Instrument& ins = instruments_.back();
        std::map<std::string, std::string_view> set = Assignments(words);

        if (keyword == "channel") {
            if (ins.has_channel) Fail("the instrument has a second 'channel' line");
            ins.has_channel = true;
            uint8_t value = 0;
            if (auto raw = set.find("C0"); raw != set.end()) {
                if (set.size() != 1) Fail("give either C0=value or feedback= and connection=");
                ins.record[ChannelC0] = static_cast<uint8_t>(Number(raw->second, "C0", 0, 255));
                return;
            }
            for (const auto& [name, v] : set) {
                if (name == "feedback") {
                    value |= static_cast<uint8_t>(Number(v, "feedback", 0, 7) << 1);
                } else if (name == "connection") {
                    if (v == "fm" || v == "0") {
                    } else if (v == "add" || v == "1") {
                        value |= 1;
                    } else {
                        Fail("connection " + Quote(v) + ": write fm or add");
                    }
                } else {
                    Fail("unknown channel field " + Quote(name) + " (feedback, connection or C0)");
                }
            }
            if (!set.count("feedback") || !set.count("connection")) {
                Fail("the 'channel' line needs feedback= and connection=");
            }
            ins.record[ChannelC0] = value;
            return;
        }

        const bool carrier = keyword == "carrier";
        bool& seen = carrier ? ins.has_carrier : ins.has_modulator;
        if (seen) Fail("the instrument has a second " + Quote(keyword) + " line");
        seen = true;

        std::array<int, 5> regs{};
        std::array<bool, 5> raw{};
        for (int r = 0; r < 5; ++r) {
            if (auto it = set.find(RegisterNames[r]); it != set.end()) {
                regs[r] = Number(it->second, std::string("register ") + RegisterNames[r], 0, 255);
                raw[r] = true;
            }
        }
        for (const auto& [name, v] : set) {
            if (std::find_if(RegisterNames.begin(), RegisterNames.end(),
                             [&key = name](const char* n) { return key == n; }) !=
                RegisterNames.end()) {
                continue;
            }
            const Field* field = nullptr;
            for (const Field& f : OperatorFields) {
                if (name == f.name) field = &f;
            }
            if (!field) Fail("unknown operator field " + Quote(name));
            if (raw[field->reg]) {
                Fail(Quote(name) + " is part of register " + RegisterNames[field->reg] +
                     ", which is also given whole");
            }
            regs[field->reg] |= Number(v, name, 0, field->max) << field->shift;
        }
        for (const Field& f : OperatorFields) {
            if (f.required && !raw[f.reg] && !set.count(f.name)) {
                Fail(Quote(keyword) + " needs " + f.name + "=");
            }
        }
        const int base = carrier ? 0 : 1;
        ins.record[Carrier20 + base] = static_cast<uint8_t>(regs[0]);
        ins.record[Carrier40 + base] = static_cast<uint8_t>(regs[1]);
        ins.record[Carrier60 + base] = static_cast<uint8_t>(regs[2]);
        ins.record[Carrier80 + base] = static_cast<uint8_t>(regs[3]);
        ins.record[CarrierE0 + base] = static_cast<uint8_t>(regs[4]);
    }

    // --- order list --------------------------------------------------------------------

    void ParseOrder(const std::vector<std::string_view>& words) {
        if (words.size() < 2) Fail("write 'order' and pattern numbers, and 'jump N' to loop");
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "jump") {
                if (i + 1 >= words.size()) Fail("'jump' needs the order position to go on at");
                ++i;
                order_.push_back(OrderEntry{true, Number(words[i], "jump target", 0, 127), line_});
            } else {
                order_.push_back(OrderEntry{
                    false, Number(words[i], "pattern number", 0, PatternCount - 1), line_});
            }
        }
    }

    // --- patterns ----------------------------------------------------------------------

    void ParsePatternLine(std::string_view text) {
        Pattern& pattern = patterns_.back();
        if (pattern.same_as) {
            Fail("pattern " + std::to_string(pattern.number) + " plays the lines of pattern " +
                 std::to_string(*pattern.same_as) + "; it has none of its own");
        }
        std::vector<std::string_view> parts;
        size_t pos = 0;
        while (true) {
            size_t bar = text.find('|', pos);
            parts.push_back(
                Trim(text.substr(pos, bar == std::string_view::npos ? bar : bar - pos)));
            if (bar == std::string_view::npos) break;
            pos = bar + 1;
        }
        if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // closing '|'
        if (parts.size() < 2 && !parts.front().empty() &&
            parts.front().find_first_of(" \t") != std::string_view::npos) {
            Fail("write the line number, then the channels' cells between '|'");
        }
        const int number = Number(parts.front(), "line number", 0, LinesPerPattern - 1);
        if (parts.size() - 1 > ChannelCount) {
            Fail("line " + std::to_string(number) + " has " + std::to_string(parts.size() - 1) +
                 " cells; there are 9 channels");
        }
        if (!pattern.lines.empty() && pattern.lines.back().number >= number) {
            Fail("line " + std::to_string(number) + " comes after line " +
                 std::to_string(pattern.lines.back().number) +
                 "; lines go in ascending order, each once");
        }
        if (pattern.break_line >= 0) {
            Fail("line " + std::to_string(number) + " comes after the pattern break on line " +
                 std::to_string(pattern.break_line) + " and is never played");
        }

        Line out{number, line_, {}};
        int break_channel = -1;
        for (int ch = 0; ch + 1 < static_cast<int>(parts.size()); ++ch) {
            std::optional<Entry> entry = ParseCell(parts[ch + 1], ch);
            if (!entry) continue;
            if (break_channel >= 0) {
                Fail(Channel(ch) + " comes after the pattern break on " + Channel(break_channel) +
                     " and is never played");
            }
            if (!entry->raw && (entry->inst_effect & 0x0F) == PatternBreak) break_channel = ch;
            out.entries.push_back(*entry);
        }
        if (break_channel >= 0) pattern.break_line = number;
        pattern.lines.push_back(std::move(out));
    }

    // Note names: the note k semitones above C of the octave is note k in that block for
    // k = 1..11; C itself is note 12 of the block below (F-number 686 = twice 343).
    std::pair<uint8_t, uint8_t> ParseNote(std::string_view s, const std::string& where) const {
        static constexpr int LetterSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        if (s.size() != 3 || s[0] < 'A' || s[0] > 'G' || (s[1] != '-' && s[1] != '#') ||
            s[2] < '0' || s[2] > '9') {
            Fail(where + "unknown note " + Quote(s) +
                 " (write C-4, C#4 ... B-4, OFF or ... for none)");
        }
        int semitone = LetterSemitones[s[0] - 'A'];
        if (s[1] == '#') {
            if (s[0] == 'E' || s[0] == 'B') {
                Fail(where + Quote(s) + " is not a note name; write " +
                     (s[0] == 'E' ? "F-" : "C-") + std::string(1, s[0] == 'E' ? s[2] : s[2] + 1));
            }
            ++semitone;
        }
        int octave = s[2] - '0';
        if (semitone == 0) {
            if (octave == 0) Fail(where + "C-0 is below the lowest note, C#0");
            if (octave > 8) Fail(where + Quote(s) + " is above the highest note, C-8");
            return {12, static_cast<uint8_t>(octave - 1)};
        }
        if (octave > 7) Fail(where + Quote(s) + " is above the highest note, C-8");
        return {static_cast<uint8_t>(semitone), static_cast<uint8_t>(octave)};
    }

    // `raw NN II [PP]`: the entry's note byte, instrument/effect byte and, when the effect is not
    // 0, its parameter, in hexadecimal. It expresses every entry the format allows, also those the
    // note names cannot (an effect the player does not act on, a parameter above 3F, instrument
    // bits the player does not read, an entry that does nothing), and it is stored as written:
    // it neither marks a pattern break for the checks below nor needs its instrument defined.
    // Only what breaks the format is refused: note numbers 13 and 14, and a note byte with a
    // note number of 0 and other bits set.
    Entry ParseRawCell(const std::vector<std::string_view>& words, int channel,
                       const std::string& where) const {
        std::array<uint8_t, 3> bytes{};
        for (size_t i = 1; i < words.size() && i <= 3; ++i) {
            const std::string_view w = words[i];
            const int hi = w.size() == 2 ? HexDigit(w[0]) : -1;
            const int lo = w.size() == 2 ? HexDigit(w[1]) : -1;
            if (hi < 0 || lo < 0) {
                Fail(where + "raw byte " + Quote(w) + " must be two hexadecimal digits");
            }
            bytes[i - 1] = static_cast<uint8_t>(hi * 16 + lo);
        }
        const size_t want = (words.size() >= 3 && (bytes[1] & 0x0F) != 0) ? 4 : 3;
        if (words.size() != want) {
            Fail(where + "write 'raw NN II' with the note and instrument/effect bytes, and the " +
                 "parameter PP after them exactly when the effect (the low digit of II) is not 0");
        }
        const uint8_t note = bytes[0] & 0x0F;
        if (note == 13 || note == 14) {
            Fail(where + "note number " + std::to_string(note) + " is not used by the format");
        }
        if (note == 0 && bytes[0] != 0) {
            Fail(where + "a note byte with note number 0 must be 00");
        }
        Entry entry;
        entry.channel = channel;
        entry.note_byte = bytes[0];
        entry.inst_effect = bytes[1];
        if (want == 4) entry.param = bytes[2];
        entry.raw = true;
        return entry;
    }

    std::optional<Entry> ParseCell(std::string_view cell, int channel) const {
        const std::string where = Channel(channel) + ": ";
        std::vector<std::string_view> words = SplitWords(cell);
        if (words.empty()) return std::nullopt;
        if (words.front() == "raw") return ParseRawCell(words, channel, where);
        if (words.size() != 3) {
            Fail(where + "a cell is note, instrument and effect, e.g. 'C-4 01 A05', got " +
                 Quote(cell));
        }

        // Note.
        bool has_note = false;
        uint8_t note = 0, block = 0;
        if (words[0] == "..." || words[0] == "---") {
        } else if (words[0] == "OFF" || words[0] == "===") {
            has_note = true;
            note = NoteKeyOff;
        } else {
            has_note = true;
            std::tie(note, block) = ParseNote(words[0], where);
        }

        // Instrument, two decimal digits.
        int instrument = 0;
        if (words[1] != "..") {
            if (words[1].size() != 2 || words[1][0] < '0' || words[1][0] > '9' ||
                words[1][1] < '0' || words[1][1] > '9') {
                Fail(where + "instrument " + Quote(words[1]) + " must be 01..31 or ..");
            }
            instrument = (words[1][0] - '0') * 10 + (words[1][1] - '0');
            if (instrument < 1 || instrument > 31) {
                Fail(where + "instrument " + std::string(words[1]) + " is out of range 01..31");
            }
        }

        // Effect: command digit and two-digit hexadecimal parameter.
        uint8_t effect = 0, param = 0;
        if (words[2] != "...") {
            std::string_view e = words[2];
            int d0 = e.size() == 3 ? HexDigit(e[0]) : -1;
            int d1 = e.size() == 3 ? HexDigit(e[1]) : -1;
            int d2 = e.size() == 3 ? HexDigit(e[2]) : -1;
            if (d0 < 0 || d1 < 0 || d2 < 0) {
                Fail(where + "effect " + Quote(e) +
                     " must be a command digit and two hex digits, e.g. A05, or ...");
            }
            effect = static_cast<uint8_t>(d0);
            param = static_cast<uint8_t>(d1 * 16 + d2);
            if (effect == 0 && param != 0) Fail(where + "effect 0 takes no parameter; write ...");
        }
        switch (effect) {
            case 0:
            case PitchUp:
            case PitchDown:
            case EffectTonePorta:
            case TonePortaVolSlide:
            case VolumeSlide:
            case SetSpeed:
                break;
            case SetVolume:
                if (param > 0x3F) {
                    Fail(where + "volume " + std::string(words[2].substr(1)) +
                         " is above 3F, the loudest");
                }
                break;
            case PatternBreak:
                if (param > 0x3F) {
                    Fail(where + "pattern break to line " + std::string(words[2].substr(1)) +
                         ": the line must be 00..3F");
                }
                break;
            default:
                Fail(where + "effect " + std::string(1, words[2][0]) +
                     " is no command (use 1, 2, 3, 5, A, C, D or F)");
        }

        if (!has_note && instrument != 0) {
            Fail(where + "an instrument is only loaded with a note");
        }
        if (effect == EffectTonePorta && has_note) {
            if (note == NoteKeyOff) Fail(where + "tone portamento needs a note to slide to");
            if (instrument != 0) {
                Fail(where + "tone portamento slides to the note without loading an instrument");
            }
        }
        if (!has_note && effect == 0) return std::nullopt;

        Entry entry;
        entry.channel = channel;
        entry.instrument = instrument;
        if (has_note) {
            entry.note_byte = static_cast<uint8_t>(((instrument >> 4) << 7) | (block << 4) | note);
        }
        entry.inst_effect = static_cast<uint8_t>(((instrument & 0x0F) << 4) | effect);
        if (effect != 0) entry.param = param;
        return entry;
    }

    // --- checks across the whole module --------------------------------------------------

    void Check() {
        if (!speed_) FailAt(0, "no 'speed' line: the module needs its ticks per line");
        if (!rate_line_) FailAt(0, "no 'rate' line: write 'rate 50' or 'rate 18.2'");
        if (order_.empty()) FailAt(0, "no 'order' line: the module needs an order list");
        if (order_.size() > 255) {
            FailAt(order_[255].line, "the order list has more than 255 entries");
        }
        if (order_.front().jump)
            FailAt(order_.front().line, "the order list must start with a pattern");

        // Every target is checked before any chain is followed: a chain may pass through a later
        // jump whose own target lies outside the list.
        for (const OrderEntry& e : order_) {
            if (e.jump && e.value >= static_cast<int>(order_.size())) {
                FailAt(e.line, "jump " + std::to_string(e.value) +
                                   " goes past the end of the order list: jumps count its " +
                                   std::to_string(order_.size()) + " entries from 0, so 0 to " +
                                   std::to_string(order_.size() - 1));
            }
        }
        for (size_t i = 0; i < order_.size(); ++i) {
            const OrderEntry& e = order_[i];
            if (e.jump) {
                // Following the jumps must reach a pattern within as many steps as there are
                // entries; otherwise they go round in a circle.
                size_t pos = i;
                size_t steps = 0;
                while (order_[pos].jump && steps <= order_.size()) {
                    pos = static_cast<size_t>(order_[pos].value);
                    ++steps;
                }
                if (order_[pos].jump) {
                    FailAt(e.line, "jump " + std::to_string(e.value) + " (position " +
                                       std::to_string(i + 1) +
                                       " of the order list) leads through jumps in a circle and "
                                       "never to a pattern");
                }
            } else if (!FindPattern(e.value)) {
                FailAt(e.line, "pattern " + std::to_string(e.value) + " is not defined");
            }
        }

        for (const Pattern& p : patterns_) {
            if (p.same_as) {
                const Pattern* lines = FindPattern(*p.same_as);
                const std::string name = "pattern " + std::to_string(*p.same_as);
                if (!lines) FailAt(p.line, name + " is not defined");
                if (p.from_line >= 0 && lines->same_as) {
                    FailAt(p.line, name + " plays the lines of pattern " +
                                       std::to_string(*lines->same_as) +
                                       "; 'from' needs a pattern with lines of its own");
                }
                if (p.from_line >= 0 &&
                    std::none_of(lines->lines.begin(), lines->lines.end(), [&p](const Line& l) {
                        return l.number == p.from_line && !l.entries.empty();
                    })) {
                    FailAt(p.line, name + " has no line " + std::to_string(p.from_line) +
                                       " with a cell written, to start from");
                }
            }
            for (const Line& l : p.lines) {
                for (const Entry& e : l.entries) {
                    if (e.instrument != 0 && !FindInstrument(e.instrument)) {
                        FailAt(l.source_line, Channel(e.channel) + ": instrument " +
                                                  std::to_string(e.instrument) + " is not defined");
                    }
                }
            }
        }
    }

    const Pattern* FindPattern(int n) const {
        for (const Pattern& p : patterns_) {
            if (p.number == n) return &p;
        }
        return nullptr;
    }
    const Instrument* FindInstrument(int n) const {
        for (const Instrument& i : instruments_) {
            if (i.number == n) return &i;
        }
        return nullptr;
    }

    std::vector<uint8_t> Assemble() {
        std::vector<uint8_t> out(ModuleSignature, ModuleSignature + 16);
        out.push_back(ModuleVersion);
        out.push_back(
            static_cast<uint8_t>(*speed_ | (slow_timer_ ? 0x40 : 0) | (description_ ? 0x80 : 0)));
        if (description_) {
            out.insert(out.end(), description_->begin(), description_->end());
            out.push_back(0);
        }

        std::vector<const Instrument*> instruments;
        for (const Instrument& i : instruments_) instruments.push_back(&i);
        std::sort(instruments.begin(), instruments.end(),
                  [](const Instrument* a, const Instrument* b) { return a->number < b->number; });
        for (const Instrument* i : instruments) {
            out.push_back(static_cast<uint8_t>(i->number));
            out.insert(out.end(), i->record.begin(), i->record.end());
        }
        out.push_back(0);

        out.push_back(static_cast<uint8_t>(order_.size()));
        for (const OrderEntry& e : order_) {
            out.push_back(static_cast<uint8_t>(e.jump ? 0x80 | e.value : e.value));
        }

        const size_t table = out.size();
        out.resize(out.size() + 2 * PatternCount, 0);
        std::map<size_t, int> record_lines;  // where each line record starts: its source line
        // Where each pattern's record of each line starts, for `pattern N = M from L`.
        std::array<std::array<size_t, LinesPerPattern>, PatternCount> line_records{};
        for (int n = 0; n < PatternCount; ++n) {
            const Pattern* p = FindPattern(n);
            if (!p) continue;
            if (p->same_as) {
                // M is numbered below N: its records, or its own offset, are in place.
                const size_t at = p->from_line >= 0 ? line_records[*p->same_as][p->from_line]
                                                    : out[table + 2 * *p->same_as] |
                                                          out[table + 2 * *p->same_as + 1] << 8;
                out[table + 2 * n] = static_cast<uint8_t>(at & 0xFF);
                out[table + 2 * n + 1] = static_cast<uint8_t>(at >> 8);
                continue;
            }
            std::vector<const Line*> records;
            for (const Line& l : p->lines) {
                if (!l.entries.empty()) records.push_back(&l);
            }
            if (records.empty()) continue;  // plays as 64 empty lines
            const size_t start = out.size();
            // A start at or past 65,536 does not fit the table's word; the module is then too
            // large, which is reported below.
            out[table + 2 * n] = static_cast<uint8_t>(start & 0xFF);
            out[table + 2 * n + 1] = static_cast<uint8_t>(start >> 8);
            for (size_t r = 0; r < records.size(); ++r) {
                const Line& l = *records[r];
                record_lines[out.size()] = l.source_line;
                line_records[n][l.number] = out.size();
                out.push_back(
                    static_cast<uint8_t>(l.number | (r + 1 == records.size() ? 0x80 : 0)));
                for (size_t k = 0; k < l.entries.size(); ++k) {
                    const Entry& e = l.entries[k];
                    out.push_back(
                        static_cast<uint8_t>(e.channel | (k + 1 == l.entries.size() ? 0x80 : 0)));
                    out.push_back(e.note_byte);
                    out.push_back(e.inst_effect);
                    if (e.param) out.push_back(*e.param);
                }
            }
        }
        if (out.size() > MaxModuleSize) {
            FailAt(0, "the module would be " + kov::WithThousands(out.size()) +
                          " bytes; a module is at most 65,536");
        }
        // What the source rules out is sound by construction, but how long a tick takes depends
        // on the lines together (a break's search runs through the pattern that follows): the
        // check weighs every tick, and a refusal points at the line that makes the tick.
        if (const auto fault = kov::CheckModule(out)) {
            const auto at = record_lines.find(fault->offset);
            FailAt(at == record_lines.end() ? 0 : at->second, fault->what);
        }
        return out;
    }

    std::string_view text_;
    std::string file_;
    int line_ = 0;
    Block block_ = Block::None;

    std::optional<int> speed_;
    int rate_line_ = 0;
    bool slow_timer_ = false;
    std::optional<std::string> description_;
    int description_line_ = 0;        // the first `description` line, or 0
    int description_bytes_line_ = 0;  // the first `description-bytes` line, or 0
    std::vector<Instrument> instruments_;
    std::vector<Pattern> patterns_;
    std::vector<OrderEntry> order_;
};

}  // namespace

std::vector<uint8_t> CompileModule(std::string_view text, const std::string& file) {
    return Compiler(WithoutByteOrderMark(text), file).Run();
}

}  // namespace kovdata
