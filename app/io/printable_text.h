// Text from outside made safe to print on a terminal.
//
// File names, a source's lines, a script's tokens and a module's description come from whoever
// made the file, and may hold bytes a terminal obeys instead of showing: the C0 controls (ESC
// starts sequences that set the window's title, write the clipboard or clear the screen; BEL,
// BS and CR hide what came before), DEL, and the C1 controls, both as the bytes 0x80..0x9F
// (0x9B is CSI, 0x9D OSC to a terminal that reads 8-bit controls) and as their UTF-8 form
// U+0080..U+009F (C2 80..C2 9F, obeyed by terminals in UTF-8 mode). Bytes that are not valid
// UTF-8 are shown too, as a terminal would otherwise draw them as it likes.
//
// PrintableText keeps printable ASCII and every valid UTF-8 character from U+00A0 on, and shows
// each other byte as \xNN (lower-case hex): ESC is "\x1b", U+009B is "\xc2\x9b". TAB is escaped
// too: a message is one line, and a tab in a file name would only hide where the name ends. A
// backslash is kept as it is, so the result holds nothing PrintableText changes: applied again it
// gives the same text. That is what lets it work where a message is printed (app/main.cpp, the
// converters' main) without knowing which parts of the message came from outside, and without
// doubling an escape that an earlier layer made (kov info's \xNN bytes).
//
// It is the one place such text is made printable; the messages of format/ and synth/ carry the
// outside text as it was, and are made printable where they are printed.
#ifndef KOV_APP_IO_PRINTABLE_TEXT_H
#define KOV_APP_IO_PRINTABLE_TEXT_H

#include <string>
#include <string_view>

namespace kov::io {

enum class LineBreaks {
    Escape,  // a message of one line: '\n' is shown as \x0a
    Keep,    // text of several lines (a usage error with its hint): '\n' stays a line break
};

std::string PrintableText(std::string_view text, LineBreaks breaks = LineBreaks::Escape);

// The length of the valid UTF-8 character from U+0080 on at the start of `s` (2 to 4 bytes), or 0
// when `s` starts with ASCII or with a byte that starts no valid character. Valid as RFC 3629 has
// it: the shortest form only, no surrogates, nothing above U+10FFFF.
std::size_t Utf8CharacterLength(std::string_view s);

}  // namespace kov::io

#endif
