// A piece of text-mode art as the importers read it: 80 columns, any number of rows.
//
// Cells are laid out as in text memory: the character code, then the attribute
//   x------- blink, or with iCE colour the bright bit of the background
//   -xxx---- background colour 0-7
//   ----xxxx foreground colour 0-15
#ifndef KOV_FORMAT_ART_PICTURE_H
#define KOV_FORMAT_ART_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/sauce.h"

namespace kovdata {

inline constexpr int ArtColumns = 80;
inline constexpr std::size_t ArtRowBytes = ArtColumns * 2;

struct ArtPicture {
    int rows = 0;
    std::vector<uint8_t> cells;  // rows x 80 cells, two bytes each, row 0 first
    // Attribute bit 7 is a bright background, not blink: the picture must be shown with the
    // VGA's blink turned off.
    bool ice = false;
    std::optional<Sauce> sauce;
};

// A file the importers cannot turn into a picture. `what` says what is wrong, with the byte offset
// in the file where one helps; the caller adds the file's name.
class ArtError : public std::runtime_error {
  public:
    explicit ArtError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace kovdata

#endif
