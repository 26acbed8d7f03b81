// The VGA picture of a screen image: the window chosen, the whole image, and bit 7 as blink or as
// a bright background.
#include "app/session/screen_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Screen = std::array<uint8_t, kov::ScreenImageBytes>;

constexpr uint32_t Red = 0xAA0000;
constexpr uint32_t LightRed = 0xFF5555;
constexpr uint32_t Blue = 0x0000AA;

// Every row's first cell a space on background `row % 8` (so rows tell themselves apart by their
// colour); the cell at row 3, column 1 a space on attribute 0xC7 (bit 7, background red).
Screen Marked() {
    Screen s{};
    for (int row = 0; row < 100; ++row) {
        s[row * 160] = ' ';
        s[row * 160 + 1] = static_cast<uint8_t>((row % 8) << 4);
    }
    s[3 * 160 + 2] = ' ';
    s[3 * 160 + 3] = 0xC7;
    return s;
}

TEST(ScreenPicture, WindowStartsAtTheRowAsked) {
    const Screen s = Marked();
    const RgbPicture p = kov::ScreenPicture(s, 1, 25, false);
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    EXPECT_EQ(p.PixelAt(0, 0), Blue);      // row 1: background 1
    EXPECT_EQ(p.PixelAt(0, 3 * 16), Red);  // row 4
}

TEST(ScreenPicture, FullImageIsFourWindowsStacked) {
    const Screen s = Marked();
    const RgbPicture p = kov::ScreenPicture(s, 0, 100, false);
    ASSERT_EQ(p.height, 1600);
    for (int row : {0, 24, 25, 57, 99}) {
        const RgbPicture one = kov::ScreenPicture(s, row <= 75 ? row : 75, 25, false);
        const int y = row <= 75 ? 0 : (row - 75) * 16;
        EXPECT_EQ(p.PixelAt(4, row * 16 + 5), one.PixelAt(4, y + 5)) << "row " << row;
    }
}

TEST(ScreenPicture, BitSevenIsABrightBackgroundOnlyWithIce) {
    const Screen s = Marked();
    EXPECT_EQ(kov::ScreenPicture(s, 0, 25, false).PixelAt(9 + 4, 3 * 16 + 8), Red);
    EXPECT_EQ(kov::ScreenPicture(s, 0, 25, true).PixelAt(9 + 4, 3 * 16 + 8), LightRed);
    // The other cells are the same either way.
    EXPECT_EQ(kov::ScreenPicture(s, 0, 25, true).PixelAt(0, 16), Blue);
}

}  // namespace
