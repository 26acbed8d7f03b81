/*
 * Reads an XBin file into an ArtPicture: it checks the 11-byte header's signature and width,
 * passes over or refuses a palette and a font, then copies or run-length-decodes height × 80
 * cells. A Reader walks the bytes once from front to back, so the parts must be taken in the
 * file's order: header, palette, font, picture. Any part the file is too short for throws
 * ArtError, naming the offset where the part began. The SAUCE record is looked up on the whole
 * file, apart from the Reader.
 */
#include "format/art_xbin.h"

#include <algorithm>
#include <string>

namespace kovdata {
namespace {

constexpr std::size_t HeaderBytes = 11;
constexpr std::size_t PaletteBytes = 48;

constexpr uint8_t FlagPalette = 0x01;
constexpr uint8_t FlagFont = 0x02;
constexpr uint8_t FlagCompressed = 0x04;
constexpr uint8_t FlagNonBlink = 0x08;
constexpr uint8_t Flag512Characters = 0x10;

// The 16 text colours of the VGA's default DAC, as 6-bit R, G, B: a palette the file carries that
// equals this one changes nothing on the screen.
constexpr uint8_t StandardPalette[PaletteBytes] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x2A, 0x2A, 0x00, 0x00, 0x2A,
    0x00, 0x2A, 0x2A, 0x15, 0x00, 0x2A, 0x2A, 0x2A, 0x15, 0x15, 0x15, 0x15, 0x15, 0x3F, 0x15, 0x3F,
    0x15, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x3F, 0x3F, 0x3F,
};

// Prefix for error messages: At(9) gives "offset 9: ".
std::string At(std::size_t offset) {
    return "offset " + std::to_string(offset) + ": ";
}

// A forward-only cursor over the file; at_ never passes bytes_.size(), because Take checks before
// it advances.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return at_; }
    std::size_t left() const { return bytes_.size() - at_; }

    // The next `count` bytes; `what` names the part for the message when the file ends first.
    std::span<const uint8_t> Take(std::size_t count, const char* what) {
        // Comparing count with the bytes left, rather than at_ + count with the size, keeps a huge
        // count from overflowing the sum.
        if (count > bytes_.size() - at_) {
            throw ArtError(At(at_) + "the file ends inside the " + what + " (" +
                           std::to_string(count) + " bytes needed, " +
                           std::to_string(bytes_.size() - at_) + " left)");
        }
        const std::span<const uint8_t> part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }

    uint8_t Byte(const char* what) { return Take(1, what)[0]; }

  private:
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Decodes `total` cells. Memory follows the bytes there are, not the header's height alone (up to
// 65,535 rows, 10 MB of cells, which a file of a few bytes may claim): at most what the bytes left
// can give is set aside, 64 cells for each 3 (the longest run of one cell repeated), and cells are
// appended as they are decoded.
void ReadCompressed(Reader& in, std::size_t total, std::vector<uint8_t>& cells) {
    // Three bytes (run byte, character, attribute) can stand for up to 64 cells, which is the best
    // ratio any run type gives.
    constexpr std::size_t RunBytes = 3;
    constexpr std::size_t RunCells = 64;
    std::size_t cell = 0;
    cells.clear();
    // With 30 bytes left and a header claiming 65,535 rows (5,242,800 cells), this reserves (10 +
    // 1) × 64 = 704 cells, or 1,408 bytes.
    cells.reserve(std::min(total, (in.left() / RunBytes + 1) * RunCells) * 2);
    while (cell < total) {
        const std::size_t run_at = in.offset();
        const uint8_t run = in.Byte("compressed picture data");
        // The low six bits hold count - 1, so 0x00 is 1 cell and 0x3F is 64 cells.
        const std::size_t count = (run & 0x3F) + 1u;
        // A run longer than the cells still owed is refused, not cut short, so the picture ends
        // exactly at `total` cells.
        if (count > total - cell) {
            throw ArtError(At(run_at) + "a run of " + std::to_string(count) +
                           " cells goes past the end of the picture (" +
                           std::to_string(total - cell) + " cells left)");
        }
        switch (run >> 6) {
            case 0:
                for (std::size_t i = 0; i < count; ++i, ++cell) {
                    const auto pair = in.Take(2, "compressed picture data");
                    cells.push_back(pair[0]);
                    cells.push_back(pair[1]);
                }
                break;
            case 1: {
                const uint8_t ch = in.Byte("compressed picture data");
                for (std::size_t i = 0; i < count; ++i, ++cell) {
                    cells.push_back(ch);
                    cells.push_back(in.Byte("compressed picture data"));
                }
                break;
            }
            case 2: {
                const uint8_t attribute = in.Byte("compressed picture data");
                for (std::size_t i = 0; i < count; ++i, ++cell) {
                    cells.push_back(in.Byte("compressed picture data"));
                    cells.push_back(attribute);
                }
                break;
            }
            // Type 3 (both): one pair, repeated count times.
            default: {
                const auto pair = in.Take(2, "compressed picture data");
                for (std::size_t i = 0; i < count; ++i, ++cell) {
                    cells.push_back(pair[0]);
                    cells.push_back(pair[1]);
                }
                break;
            }
        }
    }
}

}  // namespace

ArtPicture ImportXBin(std::span<const uint8_t> bytes, const XBinOptions& options) {
    Reader in(bytes);
    const auto header = in.Take(HeaderBytes, "header");
    if (header[0] != 'X' || header[1] != 'B' || header[2] != 'I' || header[3] != 'N' ||
        header[4] != 0x1A) {
        throw ArtError(At(0) + "no XBin signature (\"XBIN\" and 0x1A)");
    }
    // Little-endian 16-bit fields: bytes 0x50 0x00 give width 80.
    const int width = header[5] | (header[6] << 8);
    const int height = header[7] | (header[8] << 8);
    const int font_height = header[9];
    const uint8_t flags = header[10];
    if (width != ArtColumns) {
        throw ArtError(At(5) + "the picture is " + std::to_string(width) +
                       " columns wide; only 80 can be shown");
    }
    if ((flags & FlagPalette) != 0) {
        const auto palette = in.Take(PaletteBytes, "palette");
        // ignore_font also lets a non-standard palette through; its bytes are skipped either way.
        if (!options.ignore_font && !std::equal(palette.begin(), palette.end(), StandardPalette)) {
            throw ArtError(At(HeaderBytes) +
                           "the file brings its own colour palette, which this program cannot "
                           "show (--ignore-font shows it in the standard colours)");
        }
    }
    if ((flags & FlagFont) != 0) {
        const std::size_t font_at = in.offset();
        // The height is checked only when a font is present, because it sizes the font's bytes.
        if (font_height < 1 || font_height > 32) {
            throw ArtError(At(9) + "a font height of " + std::to_string(font_height) +
                           " scanlines (it must be 1 to 32)");
        }
        const std::size_t glyphs = (flags & Flag512Characters) != 0 ? 512 : 256;
        // The font is taken before the refusal, so a file cut inside the font reports that first.
        in.Take(glyphs * font_height, "font");
        if (!options.ignore_font) {
            throw ArtError(At(font_at) + "the file brings its own font (" + std::to_string(glyphs) +
                           " characters of " + std::to_string(font_height) +
                           " scanlines), which this program cannot show (--ignore-font shows it "
                           "in the VGA's own font)");
        }
    }
    ArtPicture picture;
    // A height of 0 gives an empty picture: cells is 0, and Take(0) succeeds.
    picture.rows = height;
    const std::size_t cells = static_cast<std::size_t>(height) * ArtColumns;
    if ((flags & FlagCompressed) != 0) {
        ReadCompressed(in, cells, picture.cells);
    } else {
        // Exactly height × 160 bytes are taken; anything after them, such as a SAUCE record, stays
        // unread here.
        const auto data = in.Take(cells * 2, "picture data");
        picture.cells.assign(data.begin(), data.end());
    }
    picture.ice = (flags & FlagNonBlink) != 0;
    picture.sauce = SplitSauce(bytes).sauce;
    return picture;
}

}  // namespace kovdata
