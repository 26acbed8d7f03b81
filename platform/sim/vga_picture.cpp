#include "platform/sim/vga_picture.h"

namespace {

constexpr int Columns = 80;
constexpr uint32_t TextCells = VgaTextMemoryBytes / 2;  // 16,384
constexpr int CellWidth = 9;                            // Clocking Mode bit 0 = 0: 9-dot cells
constexpr unsigned MaxScanLine = 15;                    // CRTC 0x09 bits 4-0 in mode 3
constexpr unsigned RowScanMask = 0x1F;                  // the row scan counter is 5 bits wide

// ---- Palette ---------------------------------------------------------------------------------
// An attribute colour passes two tables. The Attribute Controller's palette registers 0x00-0x0F
// map it to a DAC index; mode 3 loads them with the EGA-compatible values below (colour 6 points at
// 0x14, not 0x06: that is what makes it brown rather than dark yellow). The default DAC holds, in
// its first 64 entries, the EGA's rgbRGB colours: index bits
//   --x----- r  secondary red    (+0x15)
//   ---x---- g  secondary green  (+0x15)
//   ----x--- b  secondary blue   (+0x15)
//   -----x-- R  primary red      (+0x2A)
//   ------x- G  primary green    (+0x2A)
//   -------x B  primary blue     (+0x2A)
// as 6-bit intensities. A 6-bit level v shows as the 8-bit level (v << 2) | (v >> 4), so that
// 0x15 -> 0x55, 0x2A -> 0xAA and 0x3F -> 0xFF; brown (0x14) is 0x2A,0x15,0x00 = 0xAA5500.
constexpr std::array<uint8_t, 16> PaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

constexpr uint32_t DacLevel(unsigned index, unsigned primary_bit, unsigned secondary_bit) {
    const unsigned six =
        0x2A * ((index >> primary_bit) & 1) + 0x15 * ((index >> secondary_bit) & 1);
    return (six << 2) | (six >> 4);
}

constexpr uint32_t DefaultDacColour(unsigned index) {
    return (DacLevel(index, 2, 5) << 16) | (DacLevel(index, 1, 4) << 8) | DacLevel(index, 0, 3);
}

constexpr std::array<uint32_t, 16> MakeTextPalette() {
    std::array<uint32_t, 16> colours{};
    for (unsigned i = 0; i < 16; ++i) colours[i] = DefaultDacColour(PaletteRegisters[i]);
    return colours;
}

// ---- Cell dots -------------------------------------------------------------------------------
// The ninth dot of a cell: with Line Graphics Enable (Attribute Mode Control bit 2, set in mode 3)
// characters 0xC0-0xDF repeat their eighth dot there, so box-drawing lines and blocks join up
// across cells; every other character shows background in the ninth column.
constexpr bool IsLineGraphics(uint8_t ch) {
    return ch >= 0xC0 && ch <= 0xDF;
}

// The glyph scanline that the character generator fetches for row scan `scan`. The font occupies
// 16 of the 32 scanlines each glyph slot in plane 2 has room for; the BIOS leaves the rest clear.
// Only a preset row scan above the maximum scan line reaches those (see below).
uint8_t GlyphDots(const VgaFont& font, uint8_t ch, unsigned scan) {
    return scan < VgaFont::LinesPerGlyph ? font.Line(ch, static_cast<int>(scan)) : 0;
}

void PutDot(uint8_t*& out, uint32_t colour) {
    *out++ = static_cast<uint8_t>(colour >> 16);
    *out++ = static_cast<uint8_t>(colour >> 8);
    *out++ = static_cast<uint8_t>(colour);
}

}  // namespace

const std::array<uint32_t, 16> VgaTextPalette = MakeTextPalette();

RgbPicture RenderVgaTextPicture(std::span<const uint8_t, VgaTextMemoryBytes> text_memory,
                                uint16_t start_address, uint8_t preset_row_scan,
                                const VgaFont& font, VgaBlinkPhase blink, VgaAttributeBit7 bit7) {
    RgbPicture picture;
    picture.width = VgaPictureWidth;
    picture.height = VgaPictureHeight;
    picture.rgb.resize(static_cast<std::size_t>(VgaPictureWidth) * VgaPictureHeight * 3);
    uint8_t* out = picture.rgb.data();

    // The CRT controller's two counters: the address of the current row's first cell, and the row
    // scan counter, which starts each frame at the preset row scan. At the end of a scanline the
    // counter either equals the maximum scan line — then it goes back to 0 and the address moves
    // on by one row — or counts up by one. With the preset at 0-15 this shows scanline
    // (preset + y) of text memory at picture scanline y. A preset of 16-31 (never used by the
    // viewer) makes the counter run on to 31 and wrap to 0 before the first row ends, showing the
    // glyph slots' blank scanlines; this follows the counter's documented compare-for-equality
    // and has not been checked against a real card.
    uint32_t row_address = start_address % TextCells;
    unsigned row_scan = preset_row_scan & RowScanMask;

    for (int y = 0; y < VgaPictureHeight; ++y) {
        for (int column = 0; column < Columns; ++column) {
            const uint32_t cell = (row_address + column) % TextCells;
            const uint8_t ch = text_memory[cell * 2];
            const uint8_t attribute = text_memory[cell * 2 + 1];
            const bool bright_backgrounds = bit7 == VgaAttributeBit7::BrightBackground;
            const uint32_t background =
                VgaTextPalette[(attribute >> 4) & (bright_backgrounds ? 0x0F : 0x07)];
            const bool hidden =
                (attribute & 0x80) != 0 && !bright_backgrounds && blink == VgaBlinkPhase::Hidden;
            const uint32_t foreground = hidden ? background : VgaTextPalette[attribute & 0x0F];

            const uint8_t dots = GlyphDots(font, ch, row_scan);
            for (int dot = 0; dot < 8; ++dot) {
                PutDot(out, (dots & (0x80 >> dot)) ? foreground : background);
            }
            const bool ninth_set = IsLineGraphics(ch) && (dots & 0x01);
            PutDot(out, ninth_set ? foreground : background);
        }
        if (row_scan == MaxScanLine) {
            row_scan = 0;
            row_address = (row_address + Columns) % TextCells;
        } else {
            row_scan = (row_scan + 1) & RowScanMask;
        }
    }
    static_assert(Columns * CellWidth == VgaPictureWidth);
    return picture;
}
