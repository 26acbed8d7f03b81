// Compiler for the text form of the picture.
//
// The picture is written as pairs of rows: a character row between '|' and '|' that shows
// the 80 cells as they look, and under it a colour row between ':' and ':' with one key per
// cell. `colour` lines give each key its foreground, background and, when asked, blink: every
// attribute byte has a name, and keys may be any printable character (ASCII or beyond), so a
// picture may use all 256 attributes. Character code 0, which the character set shows blank,
// is written as U+2400 (the symbol for NUL).
//
// Messages count rows and columns from 0, as the screen does: row 0 is the top row, column 0 the
// cell after the opening delimiter.
#include "format/picture_source.h"

#include <map>
#include <optional>
#include <vector>

#include "format/cp437.h"
#include "format/source_text.h"
#include "format/words.h"

namespace kovdata {
namespace {

// The sixteen colours of the text-mode palette, in attribute order.
constexpr const char* ColourNames[16] = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgray",    "darkgray", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white",
};

// Drops trailing spaces, tabs and carriage returns, so CRLF text and padded rows measure the same.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The character that stands for code 0 in a character row.
constexpr char32_t NulSymbol = 0x2400;

// Colour keys beyond ASCII: printable characters from U+00A1 on (the soft hyphen, invisible,
// excepted).
bool UnicodeKey(char32_t c) {
    // Everything below U+00A1 is excluded, so C1 controls and the no-break space are never keys.
    return c >= 0xA1 && c != 0xAD;
}

// Formats a code point as U+ and four hex digits, or six above U+FFFF: 0x2400 gives "U+2400".
std::string Hex(char32_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "U+";
    int width = c > 0xFFFF ? 6 : 4;
    for (int i = width - 1; i >= 0; --i) s += digits[(c >> (4 * i)) & 0xF];
    return s;
}

// Reads the text line by line into one picture; colour keys must be defined before the colour rows
// that use them, and each character row waits in picture_ for its colour row.
class Compiler {
  public:
    Compiler(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    Picture Run() {
        size_t pos = 0;
        int number = 0;
        // The <= also visits the text after the last newline, so a final line without one is
        // parsed; after a trailing newline that pass sees an empty line, which is skipped.
        while (pos <= text_.size()) {
            size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos) end = text_.size();
            line_ = ++number;
            ParseLine(TrimRight(text_.substr(pos, end - pos)));
            pos = end + 1;
        }
        // A last character row still unpaired when the text ends is reported at its own line.
        if (pending_text_) {
            Fail(pending_line_,
                 "character row " + std::to_string(rows_) + " has no colour row under it");
        }
        if (rows_ != PictureRows) {
            // The error carries 0 as its line because the count belongs to the whole text; too
            // many rows never get here, since ParseLine refuses them.
            Fail(0, "the picture has " + std::to_string(rows_) + " rows; it needs " +
                        std::to_string(PictureRows));
        }
        return picture_;
    }

  private:
    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw SourceError(file_, line, message);
    }
    [[noreturn]] void Fail(const std::string& message) const { Fail(line_, message); }

    // Decodes UTF-8; a fault names the byte column.
    std::vector<char32_t> Decode(std::string_view s) const {
        std::vector<char32_t> out;
        size_t i = 0;
        while (i < s.size()) {
            const unsigned char b = static_cast<unsigned char>(s[i]);
            int extra = 0;
            // The lead byte's high bits give the number of continuation bytes; a stray
            // continuation byte (10xxxxxx) or a byte of F8 and above fails.
            if (b >= 0x80) {
                if ((b & 0xE0) == 0xC0) {
                    extra = 1;
                } else if ((b & 0xF0) == 0xE0) {
                    extra = 2;
                } else if ((b & 0xF8) == 0xF0) {
                    extra = 3;
                } else {
                    Fail("invalid UTF-8 at byte " + std::to_string(i + 1));
                }
                // All continuation bytes must lie within the line.
                if (i + extra >= s.size()) Fail("invalid UTF-8 at byte " + std::to_string(i + 1));
            }
            // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
            // four.
            char32_t c = extra == 0 ? b : b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                const unsigned char cont = static_cast<unsigned char>(s[i + k]);
                if ((cont & 0xC0) != 0x80) Fail("invalid UTF-8 at byte " + std::to_string(i + 1));
                c = (c << 6) | (cont & 0x3F);
            }
            const char32_t min = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
            // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0,
            // under the two-byte minimum of 0x80, and fails. Every fault names the lead byte,
            // counted from 1.
            if (extra > 0 && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
                Fail("invalid UTF-8 at byte " + std::to_string(i + 1));
            }
            out.push_back(c);
            i += static_cast<size_t>(extra) + 1;
        }
        return out;
    }

    // The 80 cells between the opening and closing delimiter.
    std::vector<char32_t> Cells(std::string_view line, char32_t delimiter, const char* what) const {
        std::vector<char32_t> cps = Decode(line);
        // ParseLine has already checked the first byte as the opening delimiter; the closing one
        // is checked before the count, so a row without it gets the plainer message.
        if (cps.size() < 2 || cps.back() != delimiter) {
            Fail(std::string(what) + " must end with '" + static_cast<char>(delimiter) + "'");
        }
        // Counts code points, not bytes, so a multi-byte character fills one cell.
        if (cps.size() != PictureColumns + 2) {
            Fail(std::string(what) + " has " + std::to_string(cps.size() - 2) +
                 " cells between its '" + static_cast<char>(delimiter) + "' marks; it needs " +
                 std::to_string(PictureColumns));
        }
        return std::vector<char32_t>(cps.begin() + 1, cps.end() - 1);
    }

    void ParseLine(std::string_view line) {
        // Blank lines are skipped everywhere, even between a character row and its colour row.
        if (line.empty()) return;
        if (line.front() == '|') {
            // A second character row that comes before the first one's colour row is blamed on the
            // first, at the line kept in pending_line_.
            if (pending_text_) {
                Fail(pending_line_,
                     "character row " + std::to_string(rows_) + " has no colour row under it");
            }
            if (rows_ == PictureRows) {
                Fail("the picture already has its " + std::to_string(PictureRows) + " rows");
            }
            std::vector<char32_t> cells = Cells(line, U'|', "a character row");
            for (int col = 0; col < PictureColumns; ++col) {
                char32_t c = cells[col];
                // Controls below U+0020 are refused; code 0 must be written as U+2400.
                if (c < 0x20) Fail("column " + std::to_string(col) + ": control character");
                std::optional<uint8_t> code =
                    c == NulSymbol ? std::optional<uint8_t>(0) : Cp437FromUnicode(c);
                if (!code) {
                    Fail("column " + std::to_string(col) + ": " + Hex(c) +
                         " is not in the display's character set");
                }
                // Each cell is two bytes, character then attribute, row after row: with 80
                // columns, row 1 column 2 is byte 164.
                picture_[rows_ * PictureColumns * 2 + col * 2] = *code;
            }
            pending_text_ = true;
            pending_line_ = line_;
            return;
        }
        if (line.front() == ':') {
            if (!pending_text_) Fail("a colour row must come right under its character row");
            std::vector<char32_t> keys = Cells(line, U':', "a colour row");
            for (int col = 0; col < PictureColumns; ++col) {
                auto it = colours_.find(keys[col]);
                if (it == colours_.end()) {
                    // Printable ASCII keys appear quoted, all others as U+ codes.
                    std::string shown =
                        keys[col] >= 0x21 && keys[col] < 0x7F
                            ? "'" + std::string(1, static_cast<char>(keys[col])) + "'"
                            : Hex(keys[col]);
                    Fail("column " + std::to_string(col) + ": colour key " + shown +
                         " is not defined by a 'colour' line above");
                }
                picture_[rows_ * PictureColumns * 2 + col * 2 + 1] = it->second;
            }
            pending_text_ = false;
            // A row counts only once its colour row is in.
            ++rows_;
            return;
        }
        // Any other line, comments included, may not sit between a character row and its colour
        // row.
        if (pending_text_) {
            Fail(pending_line_,
                 "character row " + std::to_string(rows_) + " has no colour row under it");
        }

        std::vector<std::string_view> words = SplitWords(line);
        // A line whose first word begins with '#' is a comment.
        if (words.front().front() == '#') return;
        if (words.front() == "colour" || words.front() == "color") {
            ParseColour(words);
            return;
        }
        Fail("unknown line; expected 'colour', a character row '|...|' or a colour row ':...:'");
    }

    // The index into ColourNames is the colour's number in the attribute; a background takes only
    // 0 to 7 because bit 7 is blink. Unknown names fail, so the end needs no return.
    int ColourNumber(std::string_view name, bool background) const {
        for (int i = 0; i < 16; ++i) {
            if (name == ColourNames[i]) {
                if (background && i >= 8) {
                    Fail("background " + std::string(name) +
                         ": backgrounds are the eight colours black..lightgray");
                }
                return i;
            }
        }
        Fail("unknown colour '" + std::string(name) + "'");
    }

    // colour K = FOREGROUND [on BACKGROUND] [blink]
    void ParseColour(const std::vector<std::string_view>& w) {
        const std::vector<char32_t> k = w.size() >= 2 ? Decode(w[1]) : std::vector<char32_t>{};
        // Needs at least the key, '=' and a foreground, and a key of exactly one code point.
        if (w.size() < 4 || k.size() != 1 || w[2] != "=") {
            Fail("write 'colour K = foreground on background', K one character");
        }
        const char32_t key = k[0];
        // These three open comment, colour-row and character-row lines, and DumpKey skips the same
        // three.
        if (key == '#' || key == ':' || key == '|') {
            Fail(std::string("'") + static_cast<char>(key) + "' cannot be a colour key");
        }
        if ((key < 0x21 || key > 0x7E) && !UnicodeKey(key)) {
            Fail("a colour key is a printable character: ASCII, or from U+00A1 on");
        }
        // A key may be defined only once; the message repeats the word as written.
        if (colours_.count(key)) {
            Fail("colour key '" + std::string(w[1]) + "' is defined twice");
        }
        // The optional parts come in a fixed order, 'on' with a background and then 'blink';
        // anything left over fails.
        int fg = ColourNumber(w[3], false);
        int bg = 0;
        bool blink = false;
        size_t i = 4;
        if (i < w.size() && w[i] == "on") {
            if (i + 1 >= w.size()) Fail("'on' needs a background colour");
            bg = ColourNumber(w[i + 1], true);
            i += 2;
        }
        if (i < w.size() && w[i] == "blink") {
            blink = true;
            ++i;
        }
        if (i != w.size()) Fail("unexpected '" + std::string(w[i]) + "' after the colours");
        // Blink goes in bit 7, the background in bits 4 to 6 and the foreground in bits 0 to 3:
        // 'yellow on blue blink' gives 0x80 | 0x10 | 14 = 0x9E.
        colours_[key] = static_cast<uint8_t>((blink ? 0x80 : 0) | (bg << 4) | fg);
    }

    // A view: the text passed to the constructor must outlive Run.
    std::string_view text_;
    std::string file_;
    // The current line, counted from 1; Fail without a line reports it.
    int line_ = 0;
    Picture picture_{};
    int rows_ = 0;
    // Set while a character row waits for its colour row; pending_line_ is that row's line.
    bool pending_text_ = false;
    int pending_line_ = 0;
    std::map<char32_t, uint8_t> colours_;
};

}  // namespace

// Each call builds a fresh Compiler, so keys and rows never carry from one picture to the next.
Picture CompilePicture(std::string_view text, const std::string& file) {
    return Compiler(WithoutByteOrderMark(text), file).Run();
}

namespace {

// Encodes in one, two or three bytes: U+2400 becomes E2 90 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The keys a dump gives the attributes, in the order they first appear: the printable ASCII
// characters that may be keys, then letters from U+00C0 on (Latin-1 and Latin Extended-A), enough
// for all 256 attributes.
char32_t DumpKey(std::size_t index) {
    // The first 91 indexes take ASCII '!' to '~' minus the three reserved characters; from 91 on,
    // n is 91, and index 255 maps to U+0164.
    std::size_t n = 0;
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        if (c == '#' || c == ':' || c == '|') continue;
        if (n++ == index) return c;
    }
    return static_cast<char32_t>(0xC0 + (index - n));
}

}  // namespace

std::string DumpPicture(const Picture& picture) {
    std::map<uint8_t, char32_t> keys;
    std::string colours;
    // Attributes sit at odd offsets; keys are given in the order each value first appears, row by
    // row.
    for (int i = 1; i < PictureBytes; i += 2) {
        const uint8_t a = picture[i];
        if (keys.count(a)) continue;
        const char32_t key = DumpKey(keys.size());
        keys[a] = key;
        colours += "colour ";
        AppendUtf8(colours, key);
        colours += std::string(" = ") + ColourNames[a & 0x0F];
        // A background of 0 is left out, which ParseColour reads back as black; the mask skips bit
        // 7, so blink alone adds no 'on'.
        if (a & 0x70) colours += std::string(" on ") + ColourNames[(a >> 4) & 7];
        if (a & 0x80) colours += " blink";
        colours += "\n";
    }
    std::string out = "# A picture, written by its dump.\n\n" + colours + "\n";
    for (int row = 0; row < PictureRows; ++row) {
        const uint8_t* cells = picture.data() + row * PictureColumns * 2;
        out += '|';
        for (int col = 0; col < PictureColumns; ++col) {
            const uint8_t code = cells[2 * col];
            // Code 0 goes out as U+2400, the form CompilePicture reads back as 0.
            AppendUtf8(out, code == 0 ? NulSymbol : Cp437ToUnicode(code));
        }
        out += "|\n:";
        // Every attribute met here got a key in the loop above, so the map lookup never adds one.
        for (int col = 0; col < PictureColumns; ++col) AppendUtf8(out, keys[cells[2 * col + 1]]);
        out += ":\n";
    }
    return out;
}

}  // namespace kovdata
