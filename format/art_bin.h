// .BIN: raw character/attribute pairs, row after row, with no header. Nothing in the file gives
// the width, so it is 80 columns (160 bytes a row) unless a SAUCE record says otherwise — and this
// program shows only 80.
#ifndef KOV_FORMAT_ART_BIN_H
#define KOV_FORMAT_ART_BIN_H

#include <cstdint>
#include <span>

#include "format/art_picture.h"

namespace kovdata {

// Throws ArtError when the SAUCE record gives a width other than 80, or when without one the
// length is not a whole number of 160-byte rows.
ArtPicture ImportBin(std::span<const uint8_t> bytes);

}  // namespace kovdata

#endif
