// The ANSI interpreter. Blank cells: a cell no byte of the file touches is a space on light grey
// over black (0x07), what the screen holds after DOS clears it; cells that ESC[2J or ESC[K clear
// take the current attribute, as ANSI.SYS clears them, so a coloured clear paints the background.
#include "format/art_ansi.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace kovdata {
namespace {

constexpr uint8_t Bel = 0x07;
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t Tab = 0x09;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t EofMark = 0x1A;
constexpr uint8_t Escape = 0x1B;

constexpr uint8_t Blank = 0x20;
constexpr uint8_t NormalAttribute = 0x07;
constexpr int TabStop = 8;
// The rows ESC[2J clears at least: the 25 rows of the screen ANSI.SYS clears.
constexpr int ScreenRows = 25;
// SGR numbers colours black, red, green, yellow, blue, magenta, cyan, white; the attribute byte's
// colour bits are blue (bit 0), green (bit 1), red (bit 2), so the same colours are 0, 4, 2, 6,
// 1, 5, 3, 7 there (6, red and green, shows as brown: the VGA's palette makes dark yellow brown).
constexpr uint8_t AttributeColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// A parameter saturates here: far beyond any row or column, and far from overflow.
constexpr int MaxParameter = 65535;

// The graphic rendition, as SGR sets it. Colours are kept as given and combined into an
// attribute only when a cell is written (see Attribute), so that the order of the codes in a
// sequence does not matter.
struct Rendition {
    uint8_t foreground = 7;  // attribute colour 0-15; 90-97 give 8-15
    uint8_t background = 0;  // attribute colour 0-15; 100-107 give 8-15
    bool bold = false;
    bool blink = false;
    bool reverse = false;

    // ANSI.SYS: reverse swaps the two colours as given; bold then sets the bright bit of the
    // foreground shown and blink bit 7. A bright background (8-15) can only be bit 7 too.
    uint8_t Attribute() const {
        const uint8_t fg = reverse ? background : foreground;
        const uint8_t bg = reverse ? foreground : background;
        uint8_t attribute = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4));
        if (bold) attribute |= 0x08;
        if (blink || (bg & 0x08) != 0) attribute |= 0x80;
        return attribute;
    }
};

class Interpreter {
  public:
    Interpreter(std::span<const uint8_t> text, int width) : text_(text), width_(width) {
        for (std::size_t i = 0; i < ArtRowBytes; i += 2) {
            blank_row_[i] = Blank;
            blank_row_[i + 1] = NormalAttribute;
            cleared_row_[i] = Blank;
        }
    }

    ArtPicture Run() {
        while (at_ < text_.size()) {
            const uint8_t byte = text_[at_];
            if (byte == EofMark) break;
            ++at_;
            switch (byte) {
                case Escape:
                    ControlSequence();
                    break;
                case CarriageReturn:
                    column_ = 0;
                    break;
                case LineFeed:
                    // ANSI.SYS moves down only; files that end a line with a bare LF come from
                    // tools whose authors saw a new line there, and every art file DOS wrote ends
                    // its lines with CR LF, where the two agree.
                    ++row_;
                    column_ = 0;
                    break;
                case Backspace:
                    column_ = std::max(0, column_ - 1);
                    break;
                case Tab:
                    // DOS writes a TAB out as spaces up to the next stop; past the last stop they
                    // run on to the next row.
                    column_ = (column_ / TabStop + 1) * TabStop;
                    if (column_ >= width_) EndOfRow();
                    break;
                case Bel:
                    break;
                default:
                    Put(byte);
                    break;
            }
        }
        for (int row = 0; row < rows_; ++row) CatchUp(row);
        ArtPicture picture;
        picture.rows = rows_;
        picture.cells = std::move(cells_);
        picture.cells.resize(static_cast<std::size_t>(rows_) * ArtRowBytes);
        picture.ice = bright_background_used_;
        return picture;
    }

  private:
    // The cursor has gone past the last column.
    void EndOfRow() {
        if (wrap_) {
            column_ = 0;
            ++row_;
        } else {
            column_ = width_ - 1;
        }
    }

    void Put(uint8_t ch) {
        SetCell(row_, column_, ch, rendition_.Attribute());
        ++column_;
        if (column_ >= width_) EndOfRow();
    }

    // Makes rows up to `row` exist, refusing a picture that would grow past MaxAnsiRows.
    void Reach(int row) {
        if (row < rows_) return;
        if (row >= MaxAnsiRows) {
            throw ArtError("offset " + std::to_string(at_ - 1) + ": the text writes to row " +
                           std::to_string(row) + ", past the " + std::to_string(MaxAnsiRows) +
                           " rows a picture may have");
        }
        rows_ = row + 1;
        cells_.resize(static_cast<std::size_t>(rows_) * ArtRowBytes);
        // Whole rows at a time: a cursor sent far down makes thousands at once.
        for (std::size_t at = written_; at < cells_.size(); at += ArtRowBytes) {
            std::copy(blank_row_.begin(), blank_row_.end(), cells_.begin() + at);
        }
        written_ = cells_.size();
        // A new row holds what it was given above: no clear of the screen has reached it.
        row_clears_.resize(static_cast<std::size_t>(rows_), clears_);
    }

    // Clearing the screen is lazy, so that a file of clears costs each one a constant and not
    // every row seen so far (which made a file of a far row and 20,000 clears take seconds). A
    // clear only counts itself and keeps its attribute; a row whose count of clears is behind is
    // blank in that attribute, written out when a cell of it is next set or at the end. Only the
    // columns the text can reach are cleared: a SAUCE width under 80 leaves the cells to the
    // right of it as they were.
    void CatchUp(int row) {
        std::size_t& seen = row_clears_[static_cast<std::size_t>(row)];
        if (seen == clears_) return;
        seen = clears_;
        if (cleared_row_[1] != clear_attribute_) {
            for (std::size_t i = 1; i < ArtRowBytes; i += 2) cleared_row_[i] = clear_attribute_;
        }
        std::copy(cleared_row_.begin(), cleared_row_.begin() + width_ * 2,
                  cells_.begin() + static_cast<std::ptrdiff_t>(row) * ArtRowBytes);
    }

    void SetCell(int row, int column, uint8_t ch, uint8_t attribute) {
        Reach(row);
        CatchUp(row);
        const std::size_t i = static_cast<std::size_t>(row) * ArtRowBytes + column * 2;
        cells_[i] = ch;
        cells_[i + 1] = attribute;
    }

    // ESC[2J: every row there is, and at least the 25 of the screen, blank in the current
    // attribute (see CatchUp).
    void ClearScreen() {
        Reach(ScreenRows - 1);
        ++clears_;
        clear_attribute_ = rendition_.Attribute();
    }

    void Clear(int row, int from, int to) {
        if (from > to) return;
        Reach(row);
        CatchUp(row);
        const uint8_t attribute = rendition_.Attribute();
        const std::size_t start = static_cast<std::size_t>(row) * ArtRowBytes;
        for (int column = from; column <= to; ++column) {
            cells_[start + column * 2] = Blank;
            cells_[start + column * 2 + 1] = attribute;
        }
    }

    // After ESC: a control sequence if '[' follows; a lone ESC is dropped.
    void ControlSequence() {
        if (at_ >= text_.size() || text_[at_] != '[') return;
        ++at_;
        const std::size_t start = at_;
        // Parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, then the final byte
        // 0x40-0x7E. Anything else breaks the sequence off, and that byte is read as text again.
        while (at_ < text_.size() && text_[at_] >= 0x30 && text_[at_] <= 0x3F) ++at_;
        const std::size_t params_end = at_;
        while (at_ < text_.size() && text_[at_] >= 0x20 && text_[at_] <= 0x2F) ++at_;
        if (at_ >= text_.size() || text_[at_] < 0x40 || text_[at_] > 0x7E) return;
        const uint8_t final_byte = text_[at_++];
        if (params_end != at_ - 1) return;  // intermediate bytes: no sequence ANSI.SYS knows
        Sequence(text_.subspan(start, params_end - start), final_byte);
    }

    // Splits "n;n;..." into numbers, -1 for an empty one (the default); never empty.
    static std::vector<int> Parameters(std::span<const uint8_t> bytes) {
        std::vector<int> params;
        int value = -1;
        for (const uint8_t b : bytes) {
            if (b == ';') {
                params.push_back(value);
                value = -1;
            } else if (b >= '0' && b <= '9') {
                value = std::min(MaxParameter, std::max(value, 0) * 10 + (b - '0'));
            }
        }
        params.push_back(value);
        return params;
    }

    static int Count(const std::vector<int>& params) { return params[0] <= 0 ? 1 : params[0]; }

    void Sequence(std::span<const uint8_t> bytes, uint8_t final_byte) {
        const bool private_mark = !bytes.empty() && bytes[0] >= 0x3C;
        const std::vector<int> params = Parameters(private_mark ? bytes.subspan(1) : bytes);
        if (private_mark) {
            // ESC[=7h / ESC[=7l (and the ?7 form terminals use): line wrap on / off.
            if (params[0] == 7 && final_byte == 'h') wrap_ = true;
            if (params[0] == 7 && final_byte == 'l') wrap_ = false;
            return;
        }
        switch (final_byte) {
            case 'A':
                row_ = std::max(0, row_ - Count(params));
                break;
            case 'B':
                row_ = std::min(MaxParameter, row_ + Count(params));
                break;
            case 'C':
                column_ = std::min(width_ - 1, column_ + Count(params));
                break;
            case 'D':
                column_ = std::max(0, column_ - Count(params));
                break;
            case 'H':
            case 'f': {
                const int row = params[0] <= 0 ? 1 : params[0];
                const int column = params.size() < 2 || params[1] <= 0 ? 1 : params[1];
                row_ = row - 1;
                column_ = std::min(width_, column) - 1;
                break;
            }
            case 's':
                saved_row_ = row_;
                saved_column_ = column_;
                break;
            case 'u':
                row_ = saved_row_;
                column_ = saved_column_;
                break;
            case 'J':
                if (params[0] == 2) {
                    ClearScreen();
                    row_ = 0;
                    column_ = 0;
                }
                break;
            case 'K':
                if (params[0] <= 0) Clear(row_, column_, width_ - 1);
                if (params[0] == 1) Clear(row_, 0, column_);
                if (params[0] == 2) Clear(row_, 0, width_ - 1);
                break;
            case 'm':
                for (const int code : params) Select(code);
                break;
            default:
                break;  // a sequence ANSI.SYS does not act on
        }
    }

    void Select(int code) {
        if (code <= 0) {
            rendition_ = Rendition{};
        } else if (code == 1) {
            rendition_.bold = true;
        } else if (code == 5) {
            rendition_.blink = true;
        } else if (code == 7) {
            rendition_.reverse = true;
        } else if (code == 22) {
            rendition_.bold = false;
        } else if (code == 25) {
            rendition_.blink = false;
        } else if (code == 27) {
            rendition_.reverse = false;
        } else if (code >= 30 && code <= 37) {
            rendition_.foreground = AttributeColour[code - 30];
        } else if (code == 39) {
            rendition_.foreground = 7;
        } else if (code >= 40 && code <= 47) {
            rendition_.background = AttributeColour[code - 40];
        } else if (code == 49) {
            rendition_.background = 0;
        } else if (code >= 90 && code <= 97) {
            rendition_.foreground = static_cast<uint8_t>(AttributeColour[code - 90] | 0x08);
        } else if (code >= 100 && code <= 107) {
            rendition_.background = static_cast<uint8_t>(AttributeColour[code - 100] | 0x08);
            // Only a display with blink turned off shows a bright background.
            bright_background_used_ = true;
        }
    }

    std::span<const uint8_t> text_;
    std::size_t at_ = 0;
    int width_;
    bool wrap_ = true;
    int row_ = 0;
    int column_ = 0;
    int saved_row_ = 0;
    int saved_column_ = 0;
    Rendition rendition_;
    bool bright_background_used_ = false;
    int rows_ = 0;
    std::size_t written_ = 0;                         // bytes of cells_ set blank so far
    std::array<uint8_t, ArtRowBytes> blank_row_{};    // a row no byte has touched
    std::array<uint8_t, ArtRowBytes> cleared_row_{};  // a row as the last clear left it
    std::vector<uint8_t> cells_;
    std::size_t clears_ = 0;               // ESC[2J so far
    uint8_t clear_attribute_ = 0;          // the attribute the last of them cleared in
    std::vector<std::size_t> row_clears_;  // per row: the clears written into it (see CatchUp)
};

}  // namespace

ArtPicture ImportAnsi(std::span<const uint8_t> bytes) {
    const SauceSplit split = SplitSauce(bytes);
    int width = ArtColumns;
    if (split.sauce && split.sauce->Width() != 0) {
        width = split.sauce->Width();
        if (width > ArtColumns) {
            throw ArtError("its SAUCE record says it is " + std::to_string(width) +
                           " columns wide; at most 80 can be shown");
        }
    }
    ArtPicture picture = Interpreter(bytes.first(split.art_end), width).Run();
    picture.ice = picture.ice || (split.sauce && split.sauce->IceColour());
    picture.sauce = split.sauce;
    return picture;
}

}  // namespace kovdata
