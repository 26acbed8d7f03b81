// The VGA picture of a 16,000-byte screen image as the viewer puts it in text memory (at
// B800:0000, the rest of text memory 0), seen through 25-row windows without running the program.
#ifndef KOV_APP_SESSION_SCREEN_PICTURE_H
#define KOV_APP_SESSION_SCREEN_PICTURE_H

#include <cstdint>
#include <span>

#include "platform/sim/vga_picture.h"

namespace kov {

inline constexpr int ScreenImageBytes = 16000;
inline constexpr int ScreenImageRows = 100;
inline constexpr int ScreenWindowRows = 25;  // the rows of one 400-scanline picture

// Rows `first_row` to `first_row + rows - 1` of `screen`, each 25 of them one 720x400 picture
// (CRT start address at the window's first row, preset row scan 0), stacked top to bottom:
// 720 x (16 x rows) dots. `rows` is a multiple of 25 and the rows lie within the image. With
// `ice`, attribute bit 7 is shown as a bright background (the VGA's blink turned off); otherwise
// blinking cells are shown in their visible phase.
RgbPicture ScreenPicture(std::span<const std::uint8_t, ScreenImageBytes> screen, int first_row,
                         int rows, bool ice);

}  // namespace kov

#endif
