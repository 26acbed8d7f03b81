/*
 * Renders a screen image without running the program. The image is copied to the start of a zeroed
 * text memory, and each 25-row window is rendered and stacked below the last.
 */
#include "app/session/screen_picture.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kov {

namespace {

constexpr int Columns = 80;

}  // namespace

RgbPicture ScreenPicture(std::span<const std::uint8_t, ScreenImageBytes> screen, int first_row,
                         int rows, bool ice) {
    // Rows must fill whole windows inside the image; for example, first_row 75 with rows 50 is
    // refused.
    if (rows <= 0 || rows % ScreenWindowRows != 0 || first_row < 0 ||
        first_row + rows > ScreenImageRows) {
        throw std::invalid_argument("ScreenPicture: rows outside the screen image");
    }
    std::vector<std::uint8_t> text_memory(VgaTextMemoryBytes, 0);
    std::copy(screen.begin(), screen.end(), text_memory.begin());
    const std::span<const std::uint8_t, VgaTextMemoryBytes> memory(text_memory.data(),
                                                                   VgaTextMemoryBytes);
    RgbPicture picture;
    picture.width = VgaPictureWidth;
    // Each window starts at `top * Columns` character cells: first_row 25 gives start address
    // 2000, and rows 50 renders two windows stacked.
    for (int top = first_row; top < first_row + rows; top += ScreenWindowRows) {
        const RgbPicture window = RenderVgaTextPicture(
            memory, static_cast<std::uint16_t>(top * Columns), 0, Vga8x16Font(),
            VgaBlinkPhase::Shown,
            ice ? VgaAttributeBit7::BrightBackground : VgaAttributeBit7::Blink);
        picture.rgb.insert(picture.rgb.end(), window.rgb.begin(), window.rgb.end());
        picture.height += window.height;
    }
    return picture;
}

}  // namespace kov
