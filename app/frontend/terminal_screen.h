// What a terminal shows of the VGA's text screen, and the escape sequences that draw it.
//
// The terminal has whole character cells, so the window that the CRT controller selects is shown
// in whole rows: a text row shows once its top scanline is on the screen. With start address S
// (in cells) and preset row scan P, the top scanline is scanline P of the row that begins at cell
// S, so the first row shown begins at cell S when P is 0 and at S + 80 otherwise; 25 rows of 80
// cells follow, wrapping from the last of text memory's 16,384 cells to the first as the CRT
// does.
//
// Attribute byte: bit 7 blink (mode 3 has blink enabled, so only 8 background colours), bits 6-4
// background colour 0-7, bits 3-0 foreground colour 0-15. The VGA blinks by counting frames: a
// blinking character's foreground shows for 16 frames and is hidden (drawn in its background
// colour) for the next 16, a period of 32 frames, about 2.2 Hz at 70 frames a second.
#ifndef KOV_APP_FRONTEND_TERMINAL_SCREEN_H
#define KOV_APP_FRONTEND_TERMINAL_SCREEN_H

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kov {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr std::uint32_t TextMemoryCells = 16384;

// A cell as the terminal shows it: a Unicode character in two 0xRRGGBB colours.
struct ScreenCell {
    char32_t glyph = U' ';
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
    bool operator==(const ScreenCell&) const = default;
};

using ScreenGrid = std::array<ScreenCell, ScreenColumns * ScreenRows>;

// The character set's 256 glyphs as Unicode characters, and the 16 attribute colours.
struct ScreenLook {
    std::array<char32_t, 256> glyphs{};
    std::array<std::uint32_t, 16> palette{};
};

// The text memory cell shown first (top left), per the rule above.
std::uint32_t WindowFirstCell(std::uint16_t start_address, std::uint8_t preset_row_scan);

// Whether blinking characters show their foreground in display frame `frame`.
bool BlinkShown(std::uint64_t frame);

// The 80x25 cells shown of `text_memory` (32,768 bytes) with the given window, in frame `frame`.
// With blink disabled (the attribute controller's mode control bit 3 clear) attribute bit 7 does
// not blink: it is the fourth bit of the background colour, giving the bright backgrounds 8-15.
ScreenGrid ComposeScreen(std::span<const std::uint8_t> text_memory, std::uint16_t start_address,
                         std::uint8_t preset_row_scan, std::uint64_t frame, const ScreenLook& look,
                         bool blink_enabled = true);

enum class ColourMode { TrueColour, Palette256 };

// 24-bit colour when $COLORTERM says the terminal has it ("truecolor" or "24bit"), otherwise
// the xterm 256-colour palette.
ColourMode ColourModeFor(const char* colorterm);

// The xterm 256-colour palette entry nearest to 0xRRGGBB: of the 6x6x6 cube (16-231) or the grey
// ramp (232-255).
int Nearest256(std::uint32_t rgb);

// The UTF-8 bytes of `ch`.
void AppendUtf8(char32_t ch, std::string& out);

// The escape sequences that turn a terminal showing `before` into one showing `after`: only the
// cells that differ, within the terminal's `columns` x `rows`. With `before` null the terminal's
// content is unknown: it is cleared and every cell drawn.
std::string DrawScreen(const ScreenGrid* before, const ScreenGrid& after, ColourMode mode,
                       int columns, int rows);

}  // namespace kov

#endif
