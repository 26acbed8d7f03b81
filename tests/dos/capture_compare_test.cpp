/*
 * Tests the capture comparison against screens drawn from a patterned text memory rather than real
 * captures. Each scroll test renders that memory at a position in scanlines and checks that
 * FindScrollPosition or MatchingFraction over WholeCellColours finds the position again, or sees
 * the difference. A bold copy of the VGA font plays another BIOS's glyphs, and XORed attribute
 * bytes play a different screen. NearestTextColour and WindowRms are checked against fixed cases.
 */
#include "tests/dos/capture_compare.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// 100 rows of cells with varied characters and colours (some blank glyphs among them), the rest
// of text memory cleared, as the viewer leaves it.
std::vector<uint8_t> PatternedTextMemory() {
    std::vector<uint8_t> memory(VgaTextMemoryBytes, 0);
    uint32_t state = 12345;
    // 16000 bytes are 8000 two-byte cells (character, attribute): 100 rows of 80. One character in
    // seven becomes a blank glyph, and masking the attribute with 0x7F keeps the blink bit clear.
    for (std::size_t i = 0; i < 16000; i += 2) {
        state = state * 1103515245u + 12345u;
        const uint8_t ch = static_cast<uint8_t>(state >> 16);
        memory[i] = (ch % 7 == 0) ? ' ' : ch;
        memory[i + 1] = static_cast<uint8_t>((state >> 8) & 0x7F);
    }
    return memory;
}

RgbPicture PictureAt(const std::vector<uint8_t>& memory, int position,
                     const VgaFont& font = Vga8x16Font()) {
    return RenderVgaTextPicture(
        std::span<const uint8_t, VgaTextMemoryBytes>(memory.data(), VgaTextMemoryBytes),
        static_cast<uint16_t>(position / 16 * 80), static_cast<uint8_t>(position % 16), font);
}

// Another BIOS's font: every glyph drawn differently (here: in bold, each dot doubled to the
// right).
VgaFont BoldFont() {
    VgaFont font;
    const VgaFont& vga = Vga8x16Font();
    for (int ch = 0; ch < 256; ++ch) {
        for (int line = 0; line < 16; ++line) {
            const uint8_t dots = vga.Line(static_cast<uint8_t>(ch), line);
            // Bit 7 is the leftmost dot, so each set dot also sets its right neighbour: 0x18
            // becomes 0x1C. The set of colours in each cell stays the same.
            font.SetLine(static_cast<uint8_t>(ch), line, static_cast<uint8_t>(dots | (dots >> 1)));
        }
    }
    return font;
}

TEST(ScrollPositionTest, FindsThePositionOfEveryKindOfWindow) {
    const std::vector<uint8_t> memory = PatternedTextMemory();
    // Whole rows, a cut top row, the last scanline of a row, the image's end, and the black below.
    for (int position : {0, 1, 15, 16, 37, 800, 1200, 1521, 1522}) {
        const dostest::ScrollMatch match =
            dostest::FindScrollPosition(PictureAt(memory, position), memory, 1522, Vga8x16Font());
        EXPECT_EQ(match.position, position);
        EXPECT_DOUBLE_EQ(match.fraction, 1.0) << "position " << position;
    }
}

TEST(ScrollPositionTest, AnotherFontShowsTheSameScreen) {
    const std::vector<uint8_t> memory = PatternedTextMemory();
    const VgaFont bold = BoldFont();
    const dostest::ScrollMatch match =
        dostest::FindScrollPosition(PictureAt(memory, 421, bold), memory, 1522, Vga8x16Font());
    EXPECT_EQ(match.position, 421);
    EXPECT_DOUBLE_EQ(match.fraction, 1.0);
    EXPECT_DOUBLE_EQ(
        dostest::MatchingFraction(dostest::WholeCellColours(PictureAt(memory, 0), 0),
                                  dostest::WholeCellColours(PictureAt(memory, 0, bold), 0)),
        1.0);
}

TEST(ScrollPositionTest, AnotherPictureMatchesNowhere) {
    const std::vector<uint8_t> memory = PatternedTextMemory();
    std::vector<uint8_t> other = memory;
    // XOR 0x11 flips the low bit of both the foreground and background nibbles, so every cell
    // shows other colours.
    for (std::size_t i = 1; i < 16000; i += 2) other[i] = static_cast<uint8_t>(other[i] ^ 0x11);
    const dostest::ScrollMatch match =
        dostest::FindScrollPosition(PictureAt(other, 160), memory, 1522, Vga8x16Font());
    EXPECT_LT(match.fraction, 0.5);
}

TEST(ScrollPositionTest, OneChangedRowIsSeen) {
    const std::vector<uint8_t> memory = PatternedTextMemory();
    std::vector<uint8_t> changed = memory;
    // Changes only the foreground of row 3's 80 cells. Blank glyphs show just their background, so
    // a few of those cells may still match. At most 1920 of 2000 cells match, which is 0.96.
    for (std::size_t i = 3 * 160 + 1; i < 4 * 160; i += 2)
        changed[i] = static_cast<uint8_t>(changed[i] ^ 0x07);
    const double fraction =
        dostest::MatchingFraction(dostest::WholeCellColours(PictureAt(changed, 0), 0),
                                  dostest::WholeCellColours(PictureAt(memory, 0), 0));
    EXPECT_LT(fraction, 1.0);
    EXPECT_GT(fraction, 0.95);
}

TEST(CellColourTest, NearestTextColourToleratesDacScalingOnly) {
    struct Case {
        uint32_t rgb;
        int colour;
    };
    for (const Case& c :
         {Case{0x000000, 0}, Case{0x0000A8, 1}, Case{0x0000AA, 1}, Case{0xA8A8A8, 7},
          Case{0xFCFC54, 14}, Case{0xFFFFFF, 15}, Case{0x808000, -1}, Case{0x00FF00, -1}}) {
        EXPECT_EQ(dostest::NearestTextColour(c.rgb), c.colour) << std::hex << c.rgb;
    }
}

TEST(CellColourTest, ForeignDotsAreMarked) {
    const std::vector<uint8_t> memory = PatternedTextMemory();
    RgbPicture picture = PictureAt(memory, 0);
    // The top-left dot becomes 0x808000, which is no text colour, so cell 0 must carry
    // ForeignColour.
    picture.rgb[0] = 0x80;
    picture.rgb[1] = 0x80;
    picture.rgb[2] = 0x00;
    EXPECT_NE(dostest::WholeCellColours(picture, 0)[0] & dostest::ForeignColour, 0u);
}

TEST(SoundTest, WindowRms) {
    std::vector<int16_t> samples(10, 0);
    // Window 0 holds samples 0..3, all zero. Window 1 holds four samples of ±1000, so its RMS is
    // sqrt(4·1000²/4) = 1000.
    for (std::size_t i = 4; i < 8; ++i) samples[i] = (i % 2 == 0) ? 1000 : -1000;
    const std::vector<double> rms = dostest::WindowRms(samples, 4);
    ASSERT_EQ(rms.size(), 2u);  // the last two samples do not fill a window
    EXPECT_DOUBLE_EQ(rms[0], 0.0);
    EXPECT_DOUBLE_EQ(rms[1], 1000.0);
}

}  // namespace
