/*
 * Judges screenshots of a VGA text screen by colour, not by glyph shape. LineCellColours maps each
 * pixel to the nearest of the 16 text colours and ORs one bit per colour into a set for each cell
 * of each scanline; WholeCells then merges 16 scanlines into the sets of whole cells, optionally
 * skipping a partial row at the top. ExpectedCellColours predicts the same sets from text memory
 * and a font, and MatchingFraction counts the sets that agree. FindScrollPosition repeats that
 * comparison for each scanline offset and keeps the best. WindowRms measures sound loudness, and
 * ReadPng decodes a file with libpng's simplified API.
 */
#include "tests/dos/capture_compare.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace dostest {

namespace {

constexpr int CellsPerRow = 80;
constexpr int ScanlinesPerRow = 16;
constexpr int PictureHeight = 400;
// 160 bytes, a code and an attribute for each of the 80 cells.
constexpr int BytesPerRow = CellsPerRow * 2;

// A glyph whose 16 lines are all 0 draws no foreground dot, so its cell shows only its background
// colour.
bool GlyphDrawsSomething(const VgaFont& font, uint8_t ch) {
    for (int line = 0; line < VgaFont::LinesPerGlyph; ++line) {
        if (font.Line(ch, line) != 0) return true;
    }
    return false;
}

// In a 9-dot cell the ninth column repeats the eighth for the line-drawing characters 0xC0-0xDF
// and is background for all others; so only a line-drawing glyph whose every dot is set (the
// full block) hides the background.
bool GlyphShowsBackground(const VgaFont& font, uint8_t ch) {
    if (ch < 0xC0 || ch > 0xDF) return true;
    for (int line = 0; line < VgaFont::LinesPerGlyph; ++line) {
        // Any line that is not all set leaves a background dot in the 8 columns.
        if (font.Line(ch, line) != 0xFF) return true;
    }
    return false;
}

}  // namespace

// Returns the palette index whose red, green and blue each lie within 0x10 of the pixel's,
// choosing the smallest squared distance among those; -1 when no entry is that close, so a single
// channel 0x11 away rules an entry out.
int NearestTextColour(uint32_t rgb) {
    int best = -1;
    int best_distance = 0;
    for (int i = 0; i < 16; ++i) {
        const uint32_t p = VgaTextPalette[i];
        int distance = 0;
        bool close = true;
        // Shifts 0, 8 and 16 pick out the three 8-bit channels.
        for (int shift = 0; shift <= 16; shift += 8) {
            const int d =
                static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((p >> shift) & 0xFF);
            if (std::abs(d) > 0x10) close = false;
            distance += d * d;
        }
        if (close && (best < 0 || distance < best_distance)) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// The colour set of every cell's share of every scanline: 400 lines of 80.
std::vector<ColourSet> LineCellColours(const RgbPicture& picture) {
    // 720 pixels is 80 cells of 9 dots and 640 is 80 cells of 8, so a cell is 9 or 8 pixels wide.
    if (picture.height != PictureHeight || (picture.width != 720 && picture.width != 640)) {
        throw std::runtime_error("a mode 3 picture is 720x400 or 640x400, this one is " +
                                 std::to_string(picture.width) + "x" +
                                 std::to_string(picture.height));
    }
    const int cell_width = picture.width / CellsPerRow;
    std::vector<ColourSet> sets(static_cast<std::size_t>(PictureHeight) * CellsPerRow, 0);
    // Caches the last pixel value so runs of one colour skip the palette search.
    uint32_t last_rgb = 0xFFFFFFFF;
    ColourSet last_set = 0;
    for (int y = 0; y < PictureHeight; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t rgb = picture.PixelAt(x, y);
            if (rgb != last_rgb) {
                const int colour = NearestTextColour(rgb);
                last_rgb = rgb;
                last_set = colour < 0 ? ForeignColour : (1u << colour);
            }
            // x / cell_width is the cell's column, so every pixel of the cell on this scanline
            // adds to the same set.
            sets[static_cast<std::size_t>(y) * CellsPerRow + x / cell_width] |= last_set;
        }
    }
    return sets;
}

std::vector<ColourSet> WholeCells(const std::vector<ColourSet>& lines, int top_scanlines) {
    // top_scanlines lines of a partly scrolled row would show at the top; 16 - top_scanlines lines
    // are skipped. With 5 the first 11 lines go and (400 - 11) / 16 = 24 whole rows remain; with 0
    // all 25 rows are used.
    const int first_y = top_scanlines == 0 ? 0 : ScanlinesPerRow - top_scanlines;
    const int rows = (PictureHeight - first_y) / ScanlinesPerRow;
    std::vector<ColourSet> sets(static_cast<std::size_t>(rows) * CellsPerRow, 0);
    for (int row = 0; row < rows; ++row) {
        // A whole cell's set is the OR of its 16 scanline sets.
        for (int y = first_y + row * ScanlinesPerRow; y < first_y + (row + 1) * ScanlinesPerRow;
             ++y) {
            for (int column = 0; column < CellsPerRow; ++column) {
                sets[static_cast<std::size_t>(row) * CellsPerRow + column] |=
                    lines[static_cast<std::size_t>(y) * CellsPerRow + column];
            }
        }
    }
    return sets;
}

}  // namespace

// With 0 the picture is read as 25 whole rows from its top.
std::vector<ColourSet> WholeCellColours(const RgbPicture& picture, int top_scanlines) {
    return WholeCells(LineCellColours(picture), top_scanlines);
}

std::vector<ColourSet> ExpectedCellColours(std::span<const uint8_t> text_memory, int first_row,
                                           int rows, const VgaFont& font) {
    std::vector<ColourSet> sets;
    sets.reserve(static_cast<std::size_t>(rows) * CellsPerRow);
    for (int row = first_row; row < first_row + rows; ++row) {
        for (int column = 0; column < CellsPerRow; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * BytesPerRow + column * 2;
            // Cells past the end of text memory count as code 0 with attribute 0.
            const uint8_t ch = at + 1 < text_memory.size() ? text_memory[at] : 0;
            const uint8_t attribute = at + 1 < text_memory.size() ? text_memory[at + 1] : 0;
            // Bits 4-6 give the background; the blink bit is left out. An 'A' with attribute 0x1E
            // expects the set of colours 1 and 14.
            ColourSet set = GlyphShowsBackground(font, ch) ? 1u << ((attribute >> 4) & 0x7) : 0u;
            if (GlyphDrawsSomething(font, ch)) set |= 1u << (attribute & 0xF);
            sets.push_back(set);
        }
    }
    return sets;
}

double MatchingFraction(const std::vector<ColourSet>& a, const std::vector<ColourSet>& b) {
    // Sets of different lengths, or none at all, never count as a match.
    if (a.size() != b.size() || a.empty()) return 0.0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i] ? 1 : 0;
    return static_cast<double>(same) / static_cast<double>(a.size());
}

ScrollMatch FindScrollPosition(const RgbPicture& picture, std::span<const uint8_t> text_memory,
                               int max_position, const VgaFont& font) {
    const std::vector<ColourSet> lines = LineCellColours(picture);
    std::vector<ColourSet> seen[ScanlinesPerRow];
    // All 16 cuts are merged once, since every position reuses one of them.
    for (int cut = 0; cut < ScanlinesPerRow; ++cut) seen[cut] = WholeCells(lines, cut);
    ScrollMatch best;
    for (int position = 0; position <= max_position; ++position) {
        const int cut = position % ScanlinesPerRow;
        // Position 37 has cut 5: row 2 is partly shown, its remaining 11 scanlines are skipped and
        // 24 whole rows from row 3 are compared.
        const int first_row = position / ScanlinesPerRow + (cut == 0 ? 0 : 1);
        const int rows = static_cast<int>(seen[cut].size()) / CellsPerRow;
        const double fraction =
            MatchingFraction(seen[cut], ExpectedCellColours(text_memory, first_row, rows, font));
        // A strictly greater fraction is needed, so among equal matches the lowest position is
        // kept.
        if (fraction > best.fraction) best = ScrollMatch{position, fraction};
    }
    return best;
}

std::vector<double> WindowRms(std::span<const int16_t> samples, std::size_t window_samples) {
    std::vector<double> rms;
    // Non-overlapping windows; a trailing part shorter than a window is dropped, and a window of 0
    // gives no values.
    for (std::size_t start = 0; window_samples != 0 && start + window_samples <= samples.size();
         start += window_samples) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window_samples; ++i)
            sum += double(samples[i]) * samples[i];
        rms.push_back(std::sqrt(sum / static_cast<double>(window_samples)));
    }
    return rms;
}

RgbPicture ReadPng(const std::string& path) {
    png_image image{};
    // The simplified API needs the version set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw std::runtime_error(path + ": not a readable PNG file (" + image.message + ")");
    }
    // Asks for 8-bit RGB, three bytes per pixel, whatever the file stores.
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // Sized after the format is set, since PNG_IMAGE_SIZE depends on it.
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        // The message is copied out before the image's resources are released and the exception is
        // built.
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error(path + ": cannot decode the PNG file (" + message + ")");
    }
    return picture;
}

}  // namespace dostest
