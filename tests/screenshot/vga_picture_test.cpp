// The mode 3 picture: cell shapes, colours, the ninth column, the CRT window and its wrap-around.
#include "platform/sim/vga_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using TextMemory = std::array<uint8_t, VgaTextMemoryBytes>;

constexpr uint32_t Black = 0x000000;
constexpr uint32_t Blue = 0x0000AA;
constexpr uint32_t Red = 0xAA0000;
constexpr uint32_t LightGrey = 0xAAAAAA;
constexpr uint32_t Yellow = 0xFFFF55;
constexpr uint32_t White = 0xFFFFFF;

void PutCell(TextMemory& memory, uint32_t cell, uint8_t ch, uint8_t attribute) {
    memory[cell * 2] = ch;
    memory[cell * 2 + 1] = attribute;
}

// The 16 x 9 dots of the cell in text column `column` whose top scanline is picture scanline `top`:
// '#' where the dot is `foreground`, '.' where it is `background`, '?' for any other colour.
std::vector<std::string> CellDots(const RgbPicture& picture, int column, int top,
                                  uint32_t foreground, uint32_t background) {
    std::vector<std::string> lines;
    for (int y = top; y < top + 16; ++y) {
        std::string line;
        for (int x = column * 9; x < column * 9 + 9; ++x) {
            const uint32_t dot = picture.PixelAt(x, y);
            line += dot == foreground ? '#' : dot == background ? '.' : '?';
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(VgaPicture, IsA720By400RgbPicture) {
    const TextMemory memory{};
    const RgbPicture picture = RenderVgaTextPicture(memory, 0, 0);
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(picture.height, 400);
    EXPECT_EQ(picture.rgb.size(), 720u * 400u * 3u);
}

// Glyphs of the VGA font, leftmost dot from bit 7, in 9-dot cells: box-drawing characters carry
// their eighth dot into the ninth column, others leave it background; untouched memory (character
// 0, attribute 0) is black.
TEST(VgaPicture, DrawsVgaGlyphsDotByDot) {
    TextMemory memory{};
    PutCell(memory, 0, 'A', 0x1E);
    PutCell(memory, 1, 0xC4, 0x1E);  // horizontal line
    PutCell(memory, 2, 0xB3, 0x1E);  // vertical line: outside 0xC0-0xDF
    PutCell(memory, 3, 0xC0, 0x1E);  // up-and-right corner
    const RgbPicture picture = RenderVgaTextPicture(memory, 0, 0);

    const std::vector<std::string> letter_a = {
        ".........", ".........", "...#.....", "..###....", ".##.##...", "##...##..",
        "##...##..", "#######..", "##...##..", "##...##..", "##...##..", "##...##..",
        ".........", ".........", ".........", ".........",
    };
    const std::vector<std::string> horizontal = {
        ".........", ".........", ".........", ".........", ".........", ".........",
        ".........", "#########", ".........", ".........", ".........", ".........",
        ".........", ".........", ".........", ".........",
    };
    const std::vector<std::string> vertical(16, "...##....");
    const std::vector<std::string> corner = {
        "...##....", "...##....", "...##....", "...##....", "...##....", "...##....",
        "...##....", "...######", ".........", ".........", ".........", ".........",
        ".........", ".........", ".........", ".........",
    };
    EXPECT_EQ(CellDots(picture, 0, 0, Yellow, Blue), letter_a);
    EXPECT_EQ(CellDots(picture, 1, 0, Yellow, Blue), horizontal);
    EXPECT_EQ(CellDots(picture, 2, 0, Yellow, Blue), vertical);
    EXPECT_EQ(CellDots(picture, 3, 0, Yellow, Blue), corner);
    EXPECT_EQ(CellDots(picture, 4, 0, White, Black), std::vector<std::string>(16, "........."));
    EXPECT_EQ(CellDots(picture, 0, 16, White, Black), std::vector<std::string>(16, "........."));
}

TEST(VgaPicture, ShowsTheSixteenColoursOfTheDefaultPalette) {
    const uint32_t expected[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    TextMemory memory{};
    for (uint8_t colour = 0; colour < 16; ++colour) {
        PutCell(memory, colour, 0xDB, colour);                           // full block, foreground
        if (colour < 8) PutCell(memory, 80 + colour, ' ', colour << 4);  // space, background
    }
    const RgbPicture picture = RenderVgaTextPicture(memory, 0, 0);
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(picture.PixelAt(colour * 9 + 4, 8), expected[colour]) << "foreground " << colour;
        EXPECT_EQ(CellDots(picture, colour, 0, expected[colour], 0x123456),
                  std::vector<std::string>(16, "#########"))
            << "foreground " << colour;
        EXPECT_EQ(VgaTextPalette[colour], expected[colour]);
        if (colour < 8) {
            EXPECT_EQ(CellDots(picture, colour, 16, 0x123456, expected[colour]),
                      std::vector<std::string>(16, "........."))
                << "background " << colour;
        }
    }
}

// Bit 7 is blink: the background takes only bits 6-4, and the character is shown (the blink's
// visible phase).
TEST(VgaPicture, DrawsBlinkingCharactersInTheirVisiblePhase) {
    struct Case {
        uint8_t attribute;
        uint32_t foreground;
        uint32_t background;
    };
    const Case cases[] = {
        {0x8E, Yellow, Black},
        {0xF1, Blue, LightGrey},
        {0xCF, White, Red},
        {0x4F, White, Red},
    };
    const std::vector<std::string> upper_half_block = {
        "#########", "#########", "#########", "#########", "#########", "#########",
        "#########", ".........", ".........", ".........", ".........", ".........",
        ".........", ".........", ".........", ".........",
    };
    for (const Case& c : cases) {
        TextMemory memory{};
        PutCell(memory, 0, 0xDF, c.attribute);  // upper half block
        const RgbPicture picture = RenderVgaTextPicture(memory, 0, 0);
        EXPECT_EQ(CellDots(picture, 0, 0, c.foreground, c.background), upper_half_block)
            << "attribute 0x" << std::hex << int{c.attribute};
    }
}

// In the hidden phase a cell with bit 7 shows only its background, ninth column included; cells
// without it are unchanged. The phase turns every 16 frames.
TEST(VgaPicture, HidesBlinkingCharactersInTheirHiddenPhase) {
    TextMemory memory{};
    PutCell(memory, 0, 0xDB, 0x8E);  // full block, blinking yellow on black
    PutCell(memory, 1, 0xDB, 0xF1);  // full block, blinking blue on light grey
    PutCell(memory, 2, 0xDB, 0x4F);  // full block, white on red, not blinking
    const RgbPicture hidden =
        RenderVgaTextPicture(memory, 0, 0, Vga8x16Font(), VgaBlinkPhase::Hidden);
    EXPECT_EQ(CellDots(hidden, 0, 0, Yellow, Black), std::vector<std::string>(16, "........."));
    EXPECT_EQ(CellDots(hidden, 1, 0, Blue, LightGrey), std::vector<std::string>(16, "........."));
    EXPECT_EQ(CellDots(hidden, 2, 0, White, Red), std::vector<std::string>(16, "#########"));
    const RgbPicture shown =
        RenderVgaTextPicture(memory, 0, 0, Vga8x16Font(), VgaBlinkPhase::Shown);
    EXPECT_EQ(CellDots(shown, 0, 0, Yellow, Black), std::vector<std::string>(16, "#########"));

    const std::pair<uint64_t, VgaBlinkPhase> phases[] = {
        {0, VgaBlinkPhase::Shown},   {15, VgaBlinkPhase::Shown}, {16, VgaBlinkPhase::Hidden},
        {31, VgaBlinkPhase::Hidden}, {32, VgaBlinkPhase::Shown}, {48, VgaBlinkPhase::Hidden},
    };
    for (const auto& [frame, phase] : phases) {
        EXPECT_EQ(VgaBlinkPhaseOf(frame), phase) << "frame " << frame;
    }
}

// The ninth column repeats the eighth dot for characters 0xC0-0xDF only.
TEST(VgaPicture, NinthColumnRepeatsEighthDotOnlyForLineGraphics) {
    VgaFont font;
    for (int ch = 0; ch < 256; ++ch) {
        font.SetLine(static_cast<uint8_t>(ch), 0, 0x01);  // eighth dot set
        font.SetLine(static_cast<uint8_t>(ch), 1, 0xFE);  // all but the eighth dot set
    }
    struct Case {
        uint8_t ch;
        bool repeats;
    };
    const Case cases[] = {{0x00, false}, {0x41, false}, {0xB3, false}, {0xBF, false},
                          {0xC0, true},  {0xC4, true},  {0xDB, true},  {0xDF, true},
                          {0xE0, false}, {0xFF, false}};
    TextMemory memory{};
    for (uint32_t i = 0; i < std::size(cases); ++i) PutCell(memory, i, cases[i].ch, 0x07);
    const RgbPicture picture = RenderVgaTextPicture(memory, 0, 0, font);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::string> dots =
            CellDots(picture, static_cast<int>(i), 0, LightGrey, Black);
        EXPECT_EQ(dots[0], cases[i].repeats ? ".......##" : ".......#.")
            << "character 0x" << std::hex << int{cases[i].ch};
        EXPECT_EQ(dots[1], "#######..") << "character 0x" << std::hex << int{cases[i].ch};
    }
}

// Which scanline of which text row each picture scanline shows. Every text row r (80 cells from
// cell 80r) starts with character r, then character 0xFF; the font draws glyph r (< 0xFF) as the
// dots of r on every scanline, and glyph 0xFF on scanline l as the dots of 0x80 | l. Reading the
// first two cells of a picture scanline back gives the row and the scanline within it.
class VgaWindow : public ::testing::Test {
  protected:
    static constexpr int TextRows = 205;  // 16,384 cells / 80, the last row 64 cells long

    void SetUp() override {
        for (int ch = 0; ch < 0xFF; ++ch) {
            for (int line = 0; line < 16; ++line)
                font.SetLine(static_cast<uint8_t>(ch), line, static_cast<uint8_t>(ch));
        }
        for (int line = 0; line < 16; ++line)
            font.SetLine(0xFF, line, static_cast<uint8_t>(0x80 | line));
        for (int row = 0; row < TextRows; ++row) {
            PutCell(memory, static_cast<uint32_t>(row * 80), static_cast<uint8_t>(row), 0x0F);
            PutCell(memory, static_cast<uint32_t>(row * 80 + 1), 0xFF, 0x0F);
        }
    }

    static uint8_t Dots(const RgbPicture& picture, int column, int y) {
        uint8_t dots = 0;
        for (int x = 0; x < 8; ++x) {
            if (picture.PixelAt(column * 9 + x, y) == White)
                dots |= static_cast<uint8_t>(0x80 >> x);
        }
        return dots;
    }

    // "row R line L", or "blank" for a scanline with no glyph dots.
    static std::string Source(const RgbPicture& picture, int y) {
        const uint8_t line_dots = Dots(picture, 1, y);
        if (line_dots == 0) return "blank";
        return "row " + std::to_string(Dots(picture, 0, y)) + " line " +
               std::to_string(line_dots & 0x0F);
    }

    VgaFont font;
    TextMemory memory{};
};

TEST_F(VgaWindow, TopScanlineIsThePresetRowScanOfTheStartRow) {
    struct Case {
        uint16_t start_address;
        uint8_t preset_row_scan;
        int y;
        const char* shows;
    };
    const Case cases[] = {
        {0, 0, 0, "row 0 line 0"},
        {0, 0, 15, "row 0 line 15"},
        {0, 0, 16, "row 1 line 0"},
        {0, 0, 399, "row 24 line 15"},
        {0, 15, 0, "row 0 line 15"},
        {0, 15, 1, "row 1 line 0"},
        {0, 15, 399, "row 25 line 14"},
        {80, 5, 0, "row 1 line 5"},
        {80, 5, 10, "row 1 line 15"},
        {80, 5, 11, "row 2 line 0"},
        {80, 5, 399, "row 26 line 4"},
        // Scroll position 1522: row 95 without its top 2 scanlines, down to row 120's top 2.
        {7600, 2, 0, "row 95 line 2"},
        {7600, 2, 13, "row 95 line 15"},
        {7600, 2, 14, "row 96 line 0"},
        {7600, 2, 397, "row 119 line 15"},
        {7600, 2, 398, "row 120 line 0"},
        {7600, 2, 399, "row 120 line 1"},
        // Register 0x08 bits 7-5 (byte panning, reserved) do not move the window.
        {80, 0x65, 0, "row 1 line 5"},
        // The start address counts within the 16,384 cells of text memory.
        {0x4000 + 80, 5, 0, "row 1 line 5"},
        // A preset beyond the maximum scan line: the row scan counter runs from 20 through 31 over
        // the glyph slots' empty scanlines, wraps to 0, and the first row ends at 15.
        {0, 20, 0, "blank"},
        {0, 20, 11, "blank"},
        {0, 20, 12, "row 0 line 0"},
        {0, 20, 27, "row 0 line 15"},
        {0, 20, 28, "row 1 line 0"},
        {0, 20, 399, "row 24 line 3"},
    };
    for (const Case& c : cases) {
        const RgbPicture picture =
            RenderVgaTextPicture(memory, c.start_address, c.preset_row_scan, font);
        EXPECT_EQ(Source(picture, c.y), c.shows)
            << "start " << c.start_address << ", preset row scan " << int{c.preset_row_scan}
            << ", scanline " << c.y;
    }
}

TEST_F(VgaWindow, EveryScanlineOfAnAlignedWindowShowsOneTextScanline) {
    const RgbPicture picture = RenderVgaTextPicture(memory, 3 * 80, 7, font);
    for (int y = 0; y < 400; ++y) {
        const int text_scanline = 3 * 16 + 7 + y;
        EXPECT_EQ(Source(picture, y), "row " + std::to_string(text_scanline / 16) + " line " +
                                          std::to_string(text_scanline % 16))
            << "scanline " << y;
    }
}

// The display reads on from the last cell of text memory into the first.
TEST(VgaPicture, WindowWrapsFromTheEndOfTextMemoryToItsStart) {
    TextMemory memory{};
    constexpr uint16_t Start = 16384 - 40;  // half a row before the end
    PutCell(memory, 16344, ' ', 0x10);      // picture row 0, column 0
    PutCell(memory, 16383, ' ', 0x20);      // picture row 0, column 39: the last cell
    PutCell(memory, 0, ' ', 0x30);          // picture row 0, column 40: the first cell
    PutCell(memory, 39, ' ', 0x40);         // picture row 0, column 79
    PutCell(memory, 40, ' ', 0x50);         // picture row 1, column 0
    PutCell(memory, 16344 + 24 * 80 - 16384, ' ', 0x60);  // picture row 24, column 0
    const RgbPicture picture = RenderVgaTextPicture(memory, Start, 0);

    struct Case {
        int column;
        int top;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 0, 0x0000AA},  {39, 0, 0x00AA00},  {40, 0, 0x00AAAA}, {79, 0, 0xAA0000},
        {0, 16, 0xAA00AA}, {0, 384, 0xAA5500}, {1, 0, Black},     {38, 0, Black},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellDots(picture, c.column, c.top, White, c.colour),
                  std::vector<std::string>(16, "........."))
            << "column " << c.column << ", scanline " << c.top;
    }
}

}  // namespace
