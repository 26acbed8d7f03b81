// Code page 437, the character set of the display's character generator, as Unicode.
#ifndef KOV_FORMAT_CP437_H
#define KOV_FORMAT_CP437_H

#include <cstdint>
#include <optional>

namespace kovdata {

// The Unicode character that shows the glyph of `code` (U+0000 for the blank code 0).
char32_t Cp437ToUnicode(uint8_t code);

// The code whose glyph `ch` stands for, or nullopt when the character set has none.
std::optional<uint8_t> Cp437FromUnicode(char32_t ch);

}  // namespace kovdata

#endif
