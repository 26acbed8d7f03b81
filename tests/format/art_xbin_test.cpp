// XBin: the header, palette and font (refused or dropped), raw and compressed picture data.
#include "format/art_xbin.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/format/art_bytes.h"

namespace {

using arttest::Bytes;
using arttest::operator+;
using arttest::Cell;
using arttest::CellAt;

// Bits of the header's flags byte, the last byte Header writes; the tests combine them with |, and
// the 512-character test below also sets 0x10.
constexpr uint8_t Palette = 0x01;
constexpr uint8_t Font = 0x02;
constexpr uint8_t Compressed = 0x04;
constexpr uint8_t NonBlink = 0x08;

// Builds the 11-byte header: the signature and 0x1A, then width and height as little-endian 16-bit
// values, the font height and the flags. Picture, palette or font data starts right after it, at
// offset 11, which is where the fault messages below count from.
Bytes Header(int width, int height, uint8_t flags, uint8_t font_height = 16) {
    return {'X',
            'B',
            'I',
            'N',
            0x1A,
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(height >> 8),
            font_height,
            flags};
}

// A row of 80 cells, all `ch` on `attribute`, raw.
Bytes RawRow(uint8_t ch, uint8_t attribute) {
    Bytes b;
    for (int i = 0; i < 80; ++i) {
        b.push_back(ch);
        b.push_back(attribute);
    }
    return b;
}

// Returns the text of the ArtError that ImportXBin throws, or "(accepted)" when it returns.
// Exceptions of other types are not caught here.
std::string Refusal(const Bytes& file, kovdata::XBinOptions options = {}) {
    try {
        kovdata::ImportXBin(file, options);
    } catch (const kovdata::ArtError& e) {
        return e.what();
    }
    return "(accepted)";
}

// 48 bytes, read after the header when Palette is set; the palette test expects the importer to
// accept exactly these bytes without a refusal.
const Bytes StandardPalette = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x2A, 0x2A, 0x00, 0x00, 0x2A,
    0x00, 0x2A, 0x2A, 0x15, 0x00, 0x2A, 0x2A, 0x2A, 0x15, 0x15, 0x15, 0x15, 0x15, 0x3F, 0x15, 0x3F,
    0x15, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x3F, 0x3F, 0x3F,
};

TEST(XBin, RawData) {
    const auto p = kovdata::ImportXBin(Header(80, 2, 0) + RawRow('a', 0x1E) + RawRow('b', 0x07));
    EXPECT_EQ(p.rows, 2);
    EXPECT_EQ(CellAt(p, 0, 79), (Cell{'a', 0x1E}));
    EXPECT_EQ(CellAt(p, 1, 0), (Cell{'b', 0x07}));
    EXPECT_FALSE(p.ice);
}

// In a run byte the top two bits pick the type (0x00 none, 0x40 character, 0x80 attribute, 0xC0
// both) and the low six bits hold the count minus one. So 0xC0 | 63 gives 64 cells and 0xC0 | 7
// gives 8, and 2 + 3 + 3 + 64 + 8 = 80 fills the row exactly.
TEST(XBin, CompressedRunsOfEachType) {
    // One row: 2 raw pairs, a character run of 3, an attribute run of 3, a run of both of 72.
    const Bytes data = {0x01,      'p',  0x11, 'q',      0x22,         // none, count 2
                        0x42,      '#',  0x31, 0x32,     0x33,         // character, count 3
                        0x82,      0x4F, 'x',  'y',      'z',          // attribute, count 3
                        0xC0 | 63, ' ',  0x70, 0xC0 | 7, '.',  0x07};  // both, 64 + 8
    const auto p = kovdata::ImportXBin(Header(80, 1, Compressed) + data);
    const Cell expected[] = {{'p', 0x11}, {'q', 0x22}, {'#', 0x31}, {'#', 0x32},
                             {'#', 0x33}, {'x', 0x4F}, {'y', 0x4F}, {'z', 0x4F}};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(CellAt(p, 0, c), expected[c]) << "column " << c;
    EXPECT_EQ(CellAt(p, 0, 8), (Cell{' ', 0x70}));
    EXPECT_EQ(CellAt(p, 0, 71), (Cell{' ', 0x70}));
    EXPECT_EQ(CellAt(p, 0, 72), (Cell{'.', 0x07}));
    EXPECT_EQ(CellAt(p, 0, 79), (Cell{'.', 0x07}));
}

// The first run fills columns 0-63 of row 0. The 'b' run puts 16 cells at the end of row 0 and 48
// at the start of row 1, so 'c' begins at column 48 and its 32 cells end the picture at 160.
TEST(XBin, CompressedRunMayGoOnIntoTheNextRow) {
    const Bytes data = {0xC0 | 63, 'a', 0x01, 0xC0 | 63, 'b', 0x02, 0xC0 | 31, 'c', 0x03};
    const auto p = kovdata::ImportXBin(Header(80, 2, Compressed) + data);
    EXPECT_EQ(CellAt(p, 0, 79), (Cell{'b', 0x02}));
    EXPECT_EQ(CellAt(p, 1, 47), (Cell{'b', 0x02}));
    EXPECT_EQ(CellAt(p, 1, 48), (Cell{'c', 0x03}));
}

// For the run fault, the first run uses offsets 11-13 and leaves 16 of 80 cells; the second run
// byte sits at offset 14 and asks for 16 + 1 = 17 cells.
TEST(XBin, FaultsAreRefusedWithTheirOffset) {
    struct Case {
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {Bytes{'X', 'B', 'I', 'N', 0x1A, 80}, "offset 0: the file ends inside the header"},
        {Header(80, 1, 0) + Bytes(10), "offset 11: the file ends inside the picture data"},
        {Bytes{'X', 'B', 'I', 'M', 0x1A, 80, 0, 1, 0, 16, 0}, "no XBin signature"},
        {Header(40, 1, 0) + Bytes(80), "offset 5: the picture is 40 columns wide"},
        {Header(80, 1, Compressed) + Bytes{0xC0 | 63, 'a', 1, 0xC0 | 15, 'b'},
         "offset 15: the file ends inside the compressed picture data"},
        {Header(80, 1, Compressed) + Bytes{0xC0 | 63, 'a', 1, 0xC0 | 16, 'b', 2},
         "offset 14: a run of 17 cells goes past the end of the picture (16 cells left)"},
        {Header(80, 1, Font) + Bytes(100), "offset 11: the file ends inside the font"},
    };
    for (const Case& c : cases) {
        const std::string refusal = Refusal(c.file);
        EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    }
}

// The font is 8 × 256 bytes, font height times 256 characters. When it is ignored it must still be
// skipped so that the row after it is read from the right place, and NonBlink makes the picture
// ice.
TEST(XBin, OwnFontIsRefusedUnlessIgnored) {
    const Bytes file = Header(80, 1, Font | NonBlink, 8) + Bytes(8 * 256, 0xAA) + RawRow('f', 0x4E);
    const std::string refusal = Refusal(file);
    EXPECT_NE(refusal.find("offset 11: the file brings its own font (256 characters of 8"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("--ignore-font"), std::string::npos) << refusal;
    const auto p = kovdata::ImportXBin(file, {.ignore_font = true});
    EXPECT_EQ(CellAt(p, 0, 0), (Cell{'f', 0x4E}));  // the data after the font, read right
    EXPECT_TRUE(p.ice);
    // 512 characters: a font twice as long.
    const Bytes wide = Header(80, 1, Font | 0x10, 16) + Bytes(16 * 512) + RawRow('g', 0x07);
    EXPECT_EQ(CellAt(kovdata::ImportXBin(wide, {.ignore_font = true}), 0, 0), (Cell{'g', 0x07}));
}

TEST(XBin, OwnPaletteIsRefusedUnlessStandardOrIgnored) {
    EXPECT_EQ(
        CellAt(kovdata::ImportXBin(Header(80, 1, Palette) + StandardPalette + RawRow('s', 0x07)), 0,
               0),
        (Cell{'s', 0x07}));
    Bytes own = StandardPalette;
    own[0] = 0x3F;
    const Bytes file = Header(80, 1, Palette) + own + RawRow('s', 0x07);
    EXPECT_NE(Refusal(file).find("its own colour palette"), std::string::npos) << Refusal(file);
    // The ignore_font option also lets a non-standard palette through: the file is accepted
    // instead of refused.
    EXPECT_EQ(Refusal(file, {.ignore_font = true}), "(accepted)");
}

}  // namespace
