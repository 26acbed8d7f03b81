// .XB (XBin): a header, then optionally a palette and a font, then the picture.
//
//   0   4  "XBIN"
//   4   1  0x1A
//   5   2  width in columns (little-endian)
//   7   2  height in rows
//   9   1  font height in scanlines (1-32)
//   10  1  flags  -------x palette: 48 bytes follow the header (16 x R, G, B, 6 bits each)
//                 ------x- font: height x 256 bytes follow (x 512 with the 512-character flag)
//                 -----x-- compressed picture data
//                 ----x--- non-blink: attribute bit 7 is a bright background (iCE colour)
//                 ---x---- 512 characters: attribute bit 3 selects the second 256
//
// Compressed data is a sequence of runs, each a byte
//   xx------ type: 00 none — count character/attribute pairs follow
//                  01 character run — one character, then count attributes
//                  10 attribute run — one attribute, then count characters
//                  11 both — one character and one attribute, repeated count times
//   --xxxxxx count - 1
// Writers keep runs within a row; a run that goes on into the next row is read as it says.
#ifndef KOV_FORMAT_ART_XBIN_H
#define KOV_FORMAT_ART_XBIN_H

#include <cstdint>
#include <span>

#include "format/art_picture.h"

namespace kovdata {

struct XBinOptions {
    // Show the picture in the VGA's own font and colours when the file brings its own, instead of
    // refusing it.
    bool ignore_font = false;
};

// Throws ArtError for a file cut short, a width other than 80, or a font or palette of its own
// (unless `options.ignore_font`; a palette equal to the VGA's standard one is no obstacle).
ArtPicture ImportXBin(std::span<const uint8_t> bytes, const XBinOptions& options = {});

}  // namespace kovdata

#endif
