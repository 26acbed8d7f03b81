// The picture compiler and the character set it maps through.
#include "format/picture_source.h"

#include <gtest/gtest.h>

#include <string>

#include "format/cp437.h"

namespace {

// A blank character row: 80 spaces between the '|' delimiters, each cell then taking the '.' key
// defined by Picture().
const std::string BlankRow = "|" + std::string(80, ' ') + "|\n";
// The colour row that must follow each character row, with one key per cell between ':'
// delimiters.
const std::string BlankColours = ":" + std::string(80, '.') + ":\n";

// A picture whose first rows are given and whose other rows are blank.
std::string Picture(const std::string& colours, const std::string& first_rows, int rows = 100) {
    // The '.' key is defined first so the blank colour rows appended below compile, and the
    // caller's colour lines come before any row.
    std::string text = "colour . = lightgray on black\n" + colours + first_rows;
    int given = 0;
    // Counts the given row pairs by their colour rows: each colour row starts right after a line
    // end, so "\n:" occurs once per pair.
    for (size_t at = first_rows.find("\n:"); at != std::string::npos;
         at = first_rows.find("\n:", at + 1)) {
        ++given;
    }
    // Tops the picture up to `rows` pairs; passing 99 or 101 builds pictures of the wrong height.
    for (int r = given; r < rows; ++r) text += BlankRow + BlankColours;
    return text;
}

// `cells` is the number of display cells, not bytes: "A█░╔♪ß~" is more than 7 bytes in UTF-8 but 7
// cells, so 73 fill characters follow.
std::string Pad(const std::string& utf8_cells, int cells, char fill) {
    return utf8_cells + std::string(80 - cells, fill);
}

TEST(PictureSource, CellsGetCodeAndAttribute) {
    const std::string colours =
        "colour T = yellow on blue\n"
        "colour b = white on red blink\n"
        "colour g = darkgray\n";
    // Row 0 holds seven chosen cells and then spaces keyed '.'; row 1 is all spaces keyed 'T'.
    const std::string rows = "|" + Pad("A█░╔♪ß~", 7, ' ') +
                             "|\n"
                             ":" +
                             Pad("Tbg.TTg", 7, '.') +
                             ":\n"
                             "|" +
                             Pad("", 0, ' ') +
                             "|\n"
                             ":" +
                             Pad("", 0, 'T') + ":\n";
    const kovdata::Picture p = kovdata::CompilePicture(Picture(colours, rows), "pic.txt");

    // The code page 437 codes of row 0's first seven characters; column 7 is the first padding
    // space.
    const uint8_t codes[] = {'A', 0xDB, 0xB0, 0xC9, 0x0D, 0xE1, '~', ' '};
    // Background in bits 4-6, foreground in bits 0-3, blink in bit 7: yellow on blue is 0x1E,
    // white on red blink is 0x80 + 0x40 + 0x0F = 0xCF, darkgray with no background is 0x08.
    const uint8_t attrs[] = {0x1E, 0xCF, 0x08, 0x07, 0x1E, 0x1E, 0x08, 0x07};
    // Each cell is two bytes, the code at the even offset and the attribute after it.
    for (int col = 0; col < 8; ++col) {
        EXPECT_EQ(p[col * 2], codes[col]) << "column " << col;
        EXPECT_EQ(p[col * 2 + 1], attrs[col]) << "column " << col;
    }
    // Row 1 starts 160 bytes in; its last cell is the last one of the row.
    EXPECT_EQ(p[160], ' ');
    // Row 1 is keyed 'T' throughout, so even a space gets yellow on blue.
    EXPECT_EQ(p[161], 0x1E);
    // Offset 160 + 158 + 1 = 319 is the attribute of column 79 of row 1.
    EXPECT_EQ(p[160 + 158 + 1], 0x1E);
    // The last row of the image is the last 160 bytes.
    EXPECT_EQ(p[15998], ' ');
    // 100 rows of 160 bytes end at offset 15999, a padded row keyed '.' (0x07).
    EXPECT_EQ(p[15999], 0x07);

    // CR LF line ends read the same.
    std::string crlf;
    // Replaces every LF with CR LF, so the two sources differ only in their line ends.
    for (char c : Picture(colours, rows))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(kovdata::CompilePicture(crlf, "pic.txt"), p);
}

TEST(PictureSource, EveryCodeHasOneUnicodeStandIn) {
    // Code 0 is left out; every other code must map to a code point other than 0 and back to
    // itself.
    for (int code = 1; code < 256; ++code) {
        const char32_t u = kovdata::Cp437ToUnicode(static_cast<uint8_t>(code));
        ASSERT_NE(u, 0u) << code;
        const auto back = kovdata::Cp437FromUnicode(u);
        ASSERT_TRUE(back.has_value()) << code;
        EXPECT_EQ(*back, code) << "U+" << std::hex << static_cast<uint32_t>(u);
    }
    // Fixed points of the mapping; 0xFF maps to U+00A0, the no-break space.
    const struct {
        uint8_t code;
        char32_t unicode;
    } anchors[] = {{0x01, U'☺'}, {0x0E, U'♫'}, {0x7F, U'⌂'}, {0xB1, U'▒'}, {0xB2, U'▓'},
                   {0xBA, U'║'}, {0xC4, U'─'}, {0xCD, U'═'}, {0xDC, U'▄'}, {0xDF, U'▀'},
                   {0xE3, U'π'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, 0xA0}};
    for (const auto& a : anchors) EXPECT_EQ(kovdata::Cp437ToUnicode(a.code), a.unicode);
    // A character with no code page 437 code gives an empty optional.
    EXPECT_FALSE(kovdata::Cp437FromUnicode(U'€').has_value());
}

TEST(PictureSource, FaultsNameTheirLine) {
    struct Case {
        std::string text;
        int line;
        const char* message;
    };
    const std::string row = "|" + std::string(80, ' ') + "|\n";
    const std::string keys = ":" + std::string(80, '.') + ":\n";
    // Line 1 defines '.', the rows of a case begin on line 2 (or after its own lines). Rows and
    // columns are counted from 0, as the guide counts them.
    const Case cases[] = {
        {"|" + std::string(79, ' ') + "|\n" + keys, 2, "has 79 cells"},
        {"|" + std::string(80, ' ') + "\n" + keys, 2, "must end with '|'"},
        {row + ":" + std::string(81, '.') + ":\n", 3, "has 81 cells"},
        {"|€" + std::string(79, ' ') + "|\n" + keys, 2, "column 0: U+20AC is not in"},
        {row + ":..x" + std::string(77, '.') + ":\n", 3, "column 2: colour key 'x' is not"},
        {row + row, 2, "character row 0 has no colour row under it"},
        {row + keys + row + row, 4, "character row 1 has no colour row under it"},
        {row + keys + row, 4, "character row 1 has no colour row under it"},
        {keys, 2, "right under its character row"},
        {"colour x = pink\n", 2, "unknown colour 'pink'"},
        {"colour x = white on yellow\n", 2, "backgrounds are the eight colours"},
        {"colour . = white\n", 2, "defined twice"},
        {"colour xy = white\n", 2, "K one character"},
        {"colour x = white on blue flash\n", 2, "unexpected 'flash'"},
        {"draw\n", 2, "unknown line"},
        {"|\xE2\x96" + std::string(79, ' ') + "|\n" + keys, 2, "invalid UTF-8"},
    };
    // Each case must throw; reaching ADD_FAILURE means the text was accepted.
    for (const Case& c : cases) {
        try {
            kovdata::CompilePicture("colour . = black\n" + c.text, "pic.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const kovdata::SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text << "\n" << e.what();
            // Only a part of the message is checked, so its wording can carry more.
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PictureSource, NeedsExactlyOneHundredRows) {
    try {
        kovdata::CompilePicture(Picture("", "", 99), "pic.txt");
        ADD_FAILURE() << "accepted 99 rows";
    } catch (const kovdata::SourceError& e) {
        // A missing row has no line to blame, so the message names only the file.
        EXPECT_EQ(std::string(e.what()), "pic.txt: the picture has 99 rows; it needs 100");
    }
    try {
        kovdata::CompilePicture(Picture("", "", 101), "pic.txt");
        ADD_FAILURE() << "accepted 101 rows";
    } catch (const kovdata::SourceError& e) {
        EXPECT_EQ(e.line(), 1 + 2 * 100 + 1);
        EXPECT_NE(e.message().find("already has its 100 rows"), std::string::npos);
    }
}

}  // namespace
