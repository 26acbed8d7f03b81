// The text form of the program's picture and its compiler.
//
// CompilePicture turns the text (see data/README.md, "Drawing the picture") into the
// 16,000 bytes of an 80x100 text screen: for each cell its character code, then its
// attribute (bits 0-3 foreground, 4-6 background, 7 blink). Every fault is a SourceError
// naming the source line.
#ifndef KOV_FORMAT_PICTURE_SOURCE_H
#define KOV_FORMAT_PICTURE_SOURCE_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/source_error.h"

namespace kovdata {

constexpr int PictureColumns = 80;
constexpr int PictureRows = 100;
constexpr int PictureBytes = PictureColumns * PictureRows * 2;

using Picture = std::array<uint8_t, PictureBytes>;

// `file` names the source in error messages.
Picture CompilePicture(std::string_view text, const std::string& file);

// The picture as the text CompilePicture compiles back to the same bytes.
std::string DumpPicture(const Picture& picture);

}  // namespace kovdata

#endif
