#include "platform/sim/vga_font.h"

#include <cstddef>

namespace {

// Generated at build time from the PSF1 file: its 4-byte header is checked and dropped, the first
// 256 glyphs of 16 bytes follow here unchanged.
constexpr uint8_t FontFileGlyphs[] = {
#include "vga_font_8x16.inc"
};
static_assert(sizeof(FontFileGlyphs) == VgaFont::Glyphs * VgaFont::LinesPerGlyph,
              "the generated font must hold 256 glyphs of 16 scanlines");

constexpr VgaFont MakeFont() {
    VgaFont font;
    for (std::size_t i = 0; i < sizeof(FontFileGlyphs); ++i) font.bytes[i] = FontFileGlyphs[i];
    return font;
}

constexpr VgaFont RomFont = MakeFont();

}  // namespace

const VgaFont& Vga8x16Font() {
    return RomFont;
}
