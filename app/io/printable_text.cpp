#include "app/io/printable_text.h"

namespace kov::io {

std::size_t Utf8CharacterLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // below: an overlong form
        if (lead == 0xED) high = 0x9F;  // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // below: an overlong form
        if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
    } else {
        return 0;  // ASCII is the caller's; 80..C1 and F5..FF never start a character
    }
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

namespace {

// The length of the valid UTF-8 character at the start of `s` that is printable (U+00A0 on),
// or 0: C2 80..C2 9F are the C1 controls.
std::size_t PrintableCharacter(std::string_view s) {
    if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xC2 &&
        static_cast<unsigned char>(s[1]) < 0xA0) {
        return 0;
    }
    return Utf8CharacterLength(s);
}

}  // namespace

std::string PrintableText(std::string_view text, LineBreaks breaks) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x7F) || (c == '\n' && breaks == LineBreaks::Keep)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const std::size_t n = c >= 0x80 ? PrintableCharacter(text.substr(i)) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // One byte at a time: the bytes after a bad lead are judged afresh, so a character that
        // a broken one runs into is still kept.
        out += "\\x";
        out += Digits[c >> 4];
        out += Digits[c & 0xF];
        ++i;
    }
    return out;
}

}  // namespace kov::io
