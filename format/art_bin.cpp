#include "format/art_bin.h"

#include <algorithm>
#include <string>

namespace kovdata {
namespace {

constexpr uint8_t EofMark = 0x1A;

}  // namespace

ArtPicture ImportBin(std::span<const uint8_t> bytes) {
    const SauceSplit split = SplitSauce(bytes);
    std::span<const uint8_t> art = bytes.first(split.art_end);
    const int width = split.sauce ? split.sauce->Width() : 0;
    if (width != 0 && width != ArtColumns) {
        throw ArtError("its SAUCE record says it is " + std::to_string(width) +
                       " columns wide; only 80 can be shown");
    }
    if (width == 0 && art.size() % ArtRowBytes != 0) {
        // A file cut to whole rows but for the EOF mark some writers add is still 80 columns.
        if (art.back() == EofMark && (art.size() - 1) % ArtRowBytes == 0) {
            art = art.first(art.size() - 1);
        } else {
            throw ArtError(std::to_string(art.size()) +
                           " bytes are not whole rows of 160 bytes (80 columns of character and "
                           "attribute), and no SAUCE record gives the width");
        }
    }
    ArtPicture picture;
    picture.rows = static_cast<int>((art.size() + ArtRowBytes - 1) / ArtRowBytes);
    // A last row cut short (SAUCE said 80 columns) is completed with black cells.
    picture.cells.assign(static_cast<std::size_t>(picture.rows) * ArtRowBytes, 0);
    std::copy(art.begin(), art.end(), picture.cells.begin());
    picture.ice = split.sauce && split.sauce->IceColour();
    picture.sauce = split.sauce;
    return picture;
}

}  // namespace kovdata
