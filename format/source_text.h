// What the converters accept around a source's text.
#ifndef KOV_FORMAT_SOURCE_TEXT_H
#define KOV_FORMAT_SOURCE_TEXT_H

#include <string_view>

namespace kovdata {

// Some editors open a UTF-8 file with a byte-order mark, U+FEFF (EF BB BF). It is not part of the
// first line, and would otherwise be refused there as an invisible unknown character.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    return text;
}

}  // namespace kovdata

#endif
