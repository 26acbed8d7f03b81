// Outside text made printable: every control a terminal obeys and every byte that is not valid
// UTF-8 shown as \xNN, the rest kept, and the result a fixed point.
#include "app/io/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kov::io::test {
namespace {

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

TEST(PrintableText, ShowsControlsAndInvalidUtf8AndKeepsTheRest) {
    const Case cases[] = {
        {"plain ASCII", "song.kov", "song.kov"},
        {"a backslash stays", "a\\x1b", "a\\x1b"},
        {"ESC, OSC 52 and BEL", "a\x1b]52;c;QQ==\x07z", "a\\x1b]52;c;QQ==\\x07z"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"TAB, CR and LF", "a\tb\rc\nd", "a\\x09b\\x0dc\\x0ad"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 as bytes (CSI, OSC)",
         "\x9b"
         "2J\x9d",
         "\\x9b2J\\x9d"},
        {"C1 as UTF-8 (U+0080, U+009B, U+009F)", "\xc2\x80\xc2\x9b\xc2\x9f",
         "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
        {"U+00A0 on is kept", "\xc2\xa0\xc3\xa9\xe2\x94\x80\xf0\x9f\x8e\xb5",
         "\xc2\xa0\xc3\xa9\xe2\x94\x80\xf0\x9f\x8e\xb5"},
        {"a lone continuation byte", "a\x80z", "a\\x80z"},
        {"a cut sequence before a good character", "\xe2\x94\xc3\xa9", "\\xe2\\x94\xc3\xa9"},
        {"a sequence cut by the end", "a\xf0\x9f\x8e", "a\\xf0\\x9f\\x8e"},
        {"overlong forms", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf",
         "\\xc0\\xaf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80\xf5", "\\xf4\\x90\\x80\\x80\\xf5"},
        {"the highest character", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = PrintableText(c.in);
        EXPECT_EQ(shown, c.out);
        // Printable where printed: a second pass, over text made printable before, changes nothing.
        EXPECT_EQ(PrintableText(shown), shown);
    }
}

TEST(PrintableText, KeepsLineBreaksOnlyWhenAsked) {
    EXPECT_EQ(PrintableText("one\ntwo\x1b", LineBreaks::Keep), "one\ntwo\\x1b");
    EXPECT_EQ(PrintableText("one\r\ntwo", LineBreaks::Keep), "one\\x0d\ntwo");
    EXPECT_EQ(PrintableText("one\ntwo"), "one\\x0atwo");
}

// Every pair of byte values: kept whole only where both are printable ASCII or they are one
// character from U+00A0 on; otherwise nothing but printable ASCII comes out.
TEST(PrintableText, EveryPairOfBytes) {
    const auto printable_ascii = [](int c) { return c >= 0x20 && c < 0x7F; };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string in{static_cast<char>(a), static_cast<char>(b)};
            const bool one_character = a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF &&
                                       (((a & 0x1F) << 6) | (b & 0x3F)) >= 0xA0;
            const std::string out = PrintableText(in);
            if (one_character || (printable_ascii(a) && printable_ascii(b))) {
                ASSERT_EQ(out, in) << std::hex << a << " " << b;
                continue;
            }
            for (const char c : out) {
                ASSERT_TRUE(printable_ascii(static_cast<unsigned char>(c)))
                    << std::hex << a << " " << b << ": " << out;
            }
        }
    }
}

}  // namespace
}  // namespace kov::io::test
