// The VGA's 8x16 character set, as a VGA BIOS loads it into plane 2 for the 16-scanline text
// modes (mode 3 among them).
//
// 256 glyphs in code page 437 order, 16 scanlines each, one byte per scanline. Bit 7 of a byte is
// the leftmost of the glyph's eight dots, bit 0 the rightmost; a set bit is foreground.
//
// The bytes are compiled in at build time from the console font that carries exactly the glyphs
// of a VGA BIOS (see embed_font.cmake).
#ifndef KOV_PLATFORM_SIM_VGA_FONT_H
#define KOV_PLATFORM_SIM_VGA_FONT_H

#include <array>
#include <cstdint>

struct VgaFont {
    static constexpr int Glyphs = 256;
    static constexpr int LinesPerGlyph = 16;

    // glyph c, scanline l at bytes[c * 16 + l]
    std::array<uint8_t, Glyphs * LinesPerGlyph> bytes{};

    constexpr uint8_t Line(uint8_t ch, int line) const { return bytes[ch * LinesPerGlyph + line]; }
    constexpr void SetLine(uint8_t ch, int line, uint8_t dots) {
        bytes[ch * LinesPerGlyph + line] = dots;
    }
};

// The 8x16 font of a VGA BIOS.
const VgaFont& Vga8x16Font();

#endif
