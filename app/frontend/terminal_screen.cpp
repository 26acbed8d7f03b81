/*
 * Turns VGA text memory into an 80x25 grid of Unicode cells with RGB colours, then into the escape
 * sequences that bring a terminal from one grid to the next. ComposeScreen finds the window's
 * first cell, maps each code and attribute byte pair through the look's glyph table and palette,
 * and blanks blinking characters in the off half of the blink period. DrawScreen compares the new
 * grid with the one shown before and emits cursor moves, colour changes and UTF-8 only for cells
 * that differ. Colours go out as 24-bit values or as the nearest xterm 256-colour entry, per
 * ColourModeFor.
 */
#include "app/frontend/terminal_screen.h"

#include <algorithm>
#include <cstdio>

namespace kov {

namespace {

constexpr std::uint8_t BlinkBit = 0x80;
constexpr std::uint64_t BlinkHalfPeriod = 16;  // frames

// The six levels of each channel of the xterm colour cube.
constexpr int CubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int Channel(std::uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

int Square(int x) {
    return x * x;
}

int NearestCubeLevel(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        // The strict comparison keeps the lower level on a tie: 155 is 20 from both 0x87 and 0xAF,
        // so it maps to index 2.
        if (std::abs(CubeLevels[i] - value) < std::abs(CubeLevels[best] - value)) best = i;
    }
    return best;
}

void AppendColour(std::uint32_t rgb, bool foreground, ColourMode mode, std::string& out) {
    char text[32];
    if (mode == ColourMode::TrueColour) {
        std::snprintf(text, sizeof text, "%d;2;%d;%d;%d", foreground ? 38 : 48, Channel(rgb, 16),
                      Channel(rgb, 8), Channel(rgb, 0));
    } else {
        std::snprintf(text, sizeof text, "%d;5;%d", foreground ? 38 : 48, Nearest256(rgb));
    }
    out += text;
}

}  // namespace

std::uint32_t WindowFirstCell(std::uint16_t start_address, std::uint8_t preset_row_scan) {
    // A nonzero preset row scan hides part of the top row, so the window starts one row later; S =
    // 16380, P = 3 gives 16460 % 16384 = 76.
    const std::uint32_t first = start_address + (preset_row_scan != 0 ? ScreenColumns : 0);
    return first % TextMemoryCells;
}

bool BlinkShown(std::uint64_t frame) {
    return (frame / BlinkHalfPeriod) % 2 == 0;
}

ScreenGrid ComposeScreen(std::span<const std::uint8_t> text_memory, std::uint16_t start_address,
                         std::uint8_t preset_row_scan, std::uint64_t frame, const ScreenLook& look,
                         bool blink_enabled) {
    ScreenGrid grid;
    const std::uint32_t first = WindowFirstCell(start_address, preset_row_scan);
    const bool blink_shown = BlinkShown(frame);
    for (std::uint32_t i = 0; i < grid.size(); ++i) {
        // Wrapping past the last cell needs `text_memory` to hold 2 * 16384 bytes, code then
        // attribute per cell.
        const std::uint32_t cell = (first + i) % TextMemoryCells;
        const std::uint8_t code = text_memory[2 * cell];
        const std::uint8_t attribute = text_memory[2 * cell + 1];
        ScreenCell& out = grid[i];
        // Attribute 0x9E gives background 1 with blink enabled but background 9 with it disabled;
        // the foreground is 14 either way.
        out.bg = look.palette[(attribute >> 4) & (blink_enabled ? 0x07 : 0x0F)];
        out.fg = look.palette[attribute & 0x0F];
        // A zero entry in the glyph table is drawn as a space.
        out.glyph = look.glyphs[code] == 0 ? U' ' : look.glyphs[code];
        // A hidden blinking cell becomes a blank in its background colour.
        if (blink_enabled && (attribute & BlinkBit) && !blink_shown) {
            out.glyph = U' ';
            out.fg = out.bg;
        }
    }
    return grid;
}

ColourMode ColourModeFor(const char* colorterm) {
    if (colorterm == nullptr) return ColourMode::Palette256;
    const std::string value = colorterm;
    return value == "truecolor" || value == "24bit" ? ColourMode::TrueColour
                                                    : ColourMode::Palette256;
}

int Nearest256(std::uint32_t rgb) {
    const int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
    const int ri = NearestCubeLevel(r), gi = NearestCubeLevel(g), bi = NearestCubeLevel(b);
    const int cube_distance =
        Square(CubeLevels[ri] - r) + Square(CubeLevels[gi] - g) + Square(CubeLevels[bi] - b);
    // Grey ramp: 232 + i is level 8 + 10 i, i = 0..23.
    const int average = (r + g + b) / 3;
    // Adding 5 rounds to the nearest step of 10: average 128 gives index 12, grey 128. Integer
    // division truncates toward zero, so averages below 8 still land on index 0.
    const int grey_index = std::clamp((average - 8 + 5) / 10, 0, 23);
    const int grey = 8 + 10 * grey_index;
    const int grey_distance = Square(grey - r) + Square(grey - g) + Square(grey - b);
    // Grey wins only when strictly closer; for 0x808080 the cube's best is 135 per channel
    // (distance 147) while grey 128 is exact, giving 244.
    if (grey_distance < cube_distance) return 232 + grey_index;
    return 16 + 36 * ri + 6 * gi + bi;
}

void AppendUtf8(char32_t ch, std::string& out) {
    const auto c = static_cast<std::uint32_t>(ch);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string DrawScreen(const ScreenGrid* before, const ScreenGrid& after, ColourMode mode,
                       int columns, int rows) {
    std::string out;
    // Unknown content: attributes are reset and the whole screen is cleared before every cell is
    // drawn.
    if (before == nullptr) out += "\x1b[0m\x1b[2J";
    // Where the terminal's cursor is and which colours are set, as far as this drawing knows.
    int cursor_row = -1, cursor_column = -1;
    bool colours_known = false;
    ScreenCell colours;
    // Cells beyond a smaller terminal are skipped, but indexing still uses the grid's 80-cell
    // stride.
    const int shown_rows = std::min(rows, ScreenRows);
    const int shown_columns = std::min(columns, ScreenColumns);
    for (int r = 0; r < shown_rows; ++r) {
        for (int c = 0; c < shown_columns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * ScreenColumns + c;
            const ScreenCell& cell = after[i];
            if (before != nullptr && (*before)[i] == cell) continue;
            // Printing a glyph advances the cursor one column, so consecutive changed cells in a
            // row need no move; a row change always needs one.
            if (r != cursor_row || c != cursor_column) {
                char move[32];
                std::snprintf(move, sizeof move, "\x1b[%d;%dH", r + 1, c + 1);
                out += move;
            }
            if (!colours_known || colours.fg != cell.fg || colours.bg != cell.bg) {
                out += "\x1b[";
                AppendColour(cell.fg, true, mode, out);
                out += ';';
                AppendColour(cell.bg, false, mode, out);
                out += 'm';
                // Only fg and bg of this copy are compared later; its glyph is unused.
                colours = cell;
                colours_known = true;
            }
            AppendUtf8(cell.glyph, out);
            cursor_row = r;
            cursor_column = c + 1;
        }
    }
    return out;
}

}  // namespace kov
