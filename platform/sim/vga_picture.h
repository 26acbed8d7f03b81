// The picture a VGA puts on the monitor in video mode 3 (80x25 colour text, 16-scanline cells),
// computed from text memory and the CRT controller's window registers.
//
//   picture        720 x 400 dots: 80 columns of 9-dot cells, 400 scanlines
//   text memory    B800:0000-7FFF, 32,768 bytes = 16,384 cells; a cell is the character byte
//                  followed by the attribute byte; the display wraps from the last cell to the
//                  first
//   rows           80 cells each (CRTC 0x13 Offset = 40 words), 16 scanlines each
//                  (CRTC 0x09 Maximum Scan Line = 15)
//   window         CRTC 0x0C/0x0D Start Address (in cells): the first cell of the top row
//                  CRTC 0x08 Preset Row Scan, bits 4-0: the scanline of that row shown at the top
//
//   attribute byte  x------- blink (mode 3 sets blink enable: no bright backgrounds)
//                   -xxx---- background colour 0-7
//                   ----xxxx foreground colour 0-15
//
// Attribute Controller register 0x10 (Attribute Mode Control), bit 3 Blink Enable: set by mode 3.
// Cleared, attribute bit 7 no longer blinks and becomes the fourth bit of the background colour,
// giving 16 backgrounds ("iCE colour" in art made for it).
//
// Blink: the Attribute Controller's blink counter runs off the vertical retrace and changes phase
// every 16 frames, so a cell with bit 7 set shows its character for 16 frames and then only its
// background for 16 (a 32-frame cycle, 70 Hz / 32 = 2.19 Hz). In the shown phase a blinking cell
// looks exactly like a non-blinking one with the same low seven attribute bits.
// The cursor is not drawn (the viewer switches it off).
#ifndef KOV_PLATFORM_SIM_VGA_PICTURE_H
#define KOV_PLATFORM_SIM_VGA_PICTURE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sim/vga_font.h"

inline constexpr int VgaPictureWidth = 720;
inline constexpr int VgaPictureHeight = 400;
inline constexpr std::size_t VgaTextMemoryBytes = 32768;

// An 8-bit RGB picture, rows top to bottom, three bytes (red, green, blue) per dot.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // 0xRRGGBB of the dot at column x, scanline y.
    uint32_t PixelAt(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};

// 0xRRGGBB of the 16 text colours (attribute values 0-15) as the VGA's default palette and DAC
// show them in mode 3.
extern const std::array<uint32_t, 16> VgaTextPalette;

enum class VgaBlinkPhase { Shown, Hidden };

// What attribute bit 7 does: blink (Blink Enable set, as mode 3 leaves it) or select the bright
// half of the background colours (Blink Enable cleared).
enum class VgaAttributeBit7 { Blink, BrightBackground };

inline constexpr int VgaBlinkHalfPeriodFrames = 16;

// The blink phase of display frame `frame` (frames counted from any multiple of 32): shown for the
// first 16 frames of each 32, hidden for the rest.
constexpr VgaBlinkPhase VgaBlinkPhaseOf(uint64_t frame) {
    return (frame / VgaBlinkHalfPeriodFrames) % 2 == 0 ? VgaBlinkPhase::Shown
                                                       : VgaBlinkPhase::Hidden;
}

// The mode 3 picture of `text_memory` with the CRT controller's start address `start_address`
// (in cells; taken modulo the 16,384 cells of text memory) and preset row scan `preset_row_scan`
// (bits 4-0 are used, as the register holds them), blinking cells in phase `blink`; with `bit7`
// BrightBackground nothing blinks and `blink` has no effect.
RgbPicture RenderVgaTextPicture(std::span<const uint8_t, VgaTextMemoryBytes> text_memory,
                                uint16_t start_address, uint8_t preset_row_scan,
                                const VgaFont& font = Vga8x16Font(),
                                VgaBlinkPhase blink = VgaBlinkPhase::Shown,
                                VgaAttributeBit7 bit7 = VgaAttributeBit7::Blink);

#endif
