// Reading DOSBox's captures: which picture a screenshot shows, and whether a stretch of captured
// sound is silent.
//
// Screenshots of the same text screen from two VGAs differ in their fonts (every BIOS draws its
// own glyphs) and slightly in their colours (how the 6-bit DAC values become 8-bit ones), so they
// are compared cell by cell on what both must agree on: the set of text colours that appear in
// the cell (its background alone for a blank glyph, its foreground alone for the full block,
// background and foreground otherwise).
#ifndef KOV_TESTS_DOS_CAPTURE_COMPARE_H
#define KOV_TESTS_DOS_CAPTURE_COMPARE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/vga_picture.h"

namespace dostest {

// Bits 0-15: the text colours (attribute values) seen; bit 16: a dot of no text colour.
using ColourSet = uint32_t;
inline constexpr ColourSet ForeignColour = 1u << 16;

// The text colour nearest to 0xRRGGBB, or -1 when none is close: DACs differ only in how they widen
// 6-bit values to 8 bits (0xA8 or 0xAA), so more than 0x10 off in a component is another colour.
int NearestTextColour(uint32_t rgb);

// Colour sets of the whole cells of a 720x400 (9-dot cells) or 640x400 (8-dot cells) mode 3
// picture whose top text row is cut by `top_scanlines` scanlines (the preset row scan): for
// top_scanlines 0 the 25 rows, otherwise the 24 whole rows below the cut one; 80 per row.
std::vector<ColourSet> WholeCellColours(const RgbPicture& picture, int top_scanlines);

// The colour sets the cells of text memory rows `first_row`.. `first_row + rows - 1` must show in
// 9-dot cells: from the attribute byte and which dots `font` sets for the character. Blinking
// characters count in their visible phase.
std::vector<ColourSet> ExpectedCellColours(std::span<const uint8_t> text_memory, int first_row,
                                           int rows, const VgaFont& font);

// Fraction of equal entries of two lists of the same length.
double MatchingFraction(const std::vector<ColourSet>& a, const std::vector<ColourSet>& b);

// The scroll position (0..max_position, in scanlines) whose window onto `text_memory` matches the
// picture best, with its matching fraction. Ties go to the lowest position.
struct ScrollMatch {
    int position = -1;
    double fraction = 0.0;
};
ScrollMatch FindScrollPosition(const RgbPicture& picture, std::span<const uint8_t> text_memory,
                               int max_position, const VgaFont& font);

// Root mean square of 16-bit signed samples in windows of `window_samples` samples (all channels
// interleaved count alike); a last partial window is dropped.
std::vector<double> WindowRms(std::span<const int16_t> samples, std::size_t window_samples);

// A PNG file as 8-bit RGB; throws std::runtime_error naming the file on failure.
RgbPicture ReadPng(const std::string& path);

}  // namespace dostest

#endif
