// The one entry for screen files: the importer by extension, padding, rows chosen or refused.
#include "format/screen_import.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/format/art_bytes.h"

namespace {

using arttest::Bytes;
using arttest::operator+;
using arttest::FromText;

// An ANSI text of `rows` rows, row r starting with the digits of r.
Bytes AnsiRows(int rows) {
    // Each row ends in CR LF, so the ANSI reader starts a new row, and row r begins with the
    // digits of r; so row 129 starts with '1' and has '9' as its third character.
    std::string text;
    for (int r = 0; r < rows; ++r) text += std::to_string(r) + "\r\n";
    return FromText(text);
}

// The tall-picture test shows that cropping keeps the first 100 rows: row 99 of a 130-row source
// still reads "99".
kovdata::ScreenImportOptions Crop() {
    kovdata::ScreenImportOptions o;
    o.crop = true;
    return o;
}

// Both ends are included, so Rows(30, 129) picks exactly 100 rows and Rows(5, 6) picks two.
kovdata::ScreenImportOptions Rows(int from, int to) {
    kovdata::ScreenImportOptions o;
    o.rows = kovdata::RowRange{from, to};
    return o;
}

// The first character of picture row `row`.
char RowStart(const kovdata::ImportedScreen& s, int row) {
    // A picture row is 160 bytes: 80 cells, each a character byte followed by an attribute byte.
    // So row r's first character is at byte r * 160, and its next character is two bytes on.
    return static_cast<char>(s.picture[static_cast<std::size_t>(row) * 160]);
}

// Only ScreenImportError is caught here. Any other exception escapes and fails the test, and a
// successful import returns "(accepted)".
std::string Refusal(const Bytes& bytes, const std::string& file,
                    const kovdata::ScreenImportOptions& options = {}) {
    try {
        kovdata::ImportScreen(bytes, file, options);
    } catch (const kovdata::ScreenImportError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(ScreenImport, ExtensionChoosesTheImporterInAnyCase) {
    // The 6 bytes are ESC, '[', '3', '1', 'm', 'A'. Read as ANSI they give 'A' with the red
    // attribute 0x04. Read as .bin cells they are not a whole number of rows.
    const Bytes ansi = FromText("\x1b[31mA");
    for (const std::string name : {"pic.ans", "PIC.ANS", "dir.x/Pic.Ans"}) {
        const auto s = kovdata::ImportScreen(ansi, name);
        EXPECT_EQ(s.picture[0], 'A') << name;
        EXPECT_EQ(s.picture[1], 0x04) << name;  // read as ANSI: red
    }
    // The same bytes as .bin are cells: 6 bytes are not whole rows.
    EXPECT_NE(Refusal(ansi, "pic.BIN").find("pic.BIN: 6 bytes are not whole rows"),
              std::string::npos);
}

TEST(ScreenImport, ShortPictureIsPaddedWithBlack) {
    // Only 3 rows come from the source. Every byte after the first 3 * 160 must be zero.
    const auto s = kovdata::ImportScreen(AnsiRows(3), "short.ans");
    EXPECT_EQ(s.source_rows, 3);
    EXPECT_EQ(RowStart(s, 2), '2');
    for (std::size_t i = 3 * 160; i < s.picture.size(); ++i) {
        ASSERT_EQ(s.picture[i], 0) << "byte " << i;  // character 0 on attribute 0
    }
}

TEST(ScreenImport, TallPictureIsRefusedUnlessRowsAreChosen) {
    // 130 rows is more than the 100 the picture holds. The refusal must name the row span and
    // offer both ways out.
    const Bytes tall = AnsiRows(130);
    const std::string refusal = Refusal(tall, "tall.ans");
    EXPECT_NE(refusal.find("tall.ans: the picture has 130 rows (rows 0-129)"), std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("--rows FROM:TO"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("--crop"), std::string::npos) << refusal;

    const auto cropped = kovdata::ImportScreen(tall, "tall.ans", Crop());
    EXPECT_EQ(RowStart(cropped, 0), '0');
    EXPECT_EQ(RowStart(cropped, 99), '9');  // "99"
    EXPECT_EQ(cropped.picture[99 * 160 + 2], '9');

    // The picked window's row 0 is source row 30, and its row 99 is source row 129. "129" puts its
    // '9' at byte 4.
    const auto picked = kovdata::ImportScreen(tall, "tall.ans", Rows(30, 129));
    EXPECT_EQ(picked.picture[0], '3');
    EXPECT_EQ(picked.picture[2], '0');             // "30"
    EXPECT_EQ(picked.picture[99 * 160 + 4], '9');  // "129"

    // A chosen range shorter than the picture is padded black, like a short file.
    const auto few = kovdata::ImportScreen(tall, "tall.ans", Rows(5, 6));
    EXPECT_EQ(RowStart(few, 0), '5');
    EXPECT_EQ(RowStart(few, 1), '6');
    EXPECT_EQ(RowStart(few, 2), 0);  // the rest black

    // "100:199" parses as a range, as RowRangeText shows, but it is refused here because the
    // source has only 130 rows.
    const std::string past = Refusal(tall, "tall.ans", Rows(100, 199));
    EXPECT_NE(past.find("--rows 100:199 goes past its 130 rows"), std::string::npos) << past;
}

TEST(ScreenImport, RawImageAndPictureSource) {
    // 16000 bytes is 100 rows of 160 bytes, taken cell for cell.
    Bytes raw(16000, 0x41);
    const auto s = kovdata::ImportScreen(raw, "screen.img");
    EXPECT_EQ(s.picture[15999], 0x41);
    EXPECT_EQ(s.source_rows, 100);
    // A picture source with a fault: its own message, with the line.
    const std::string source = Refusal(FromText("colour\n"), "pic.txt");
    EXPECT_EQ(source.rfind("pic.txt:1: ", 0), 0u) << source;
}

TEST(ScreenImport, UnknownOrEmptyFilesAreRefused) {
    const std::string typo = Refusal(FromText("abc"), "art.asn");
    EXPECT_NE(typo.find("art.asn: not a picture this program reads"), std::string::npos) << typo;
    EXPECT_NE(typo.find("'.asn'"), std::string::npos) << typo;
    EXPECT_NE(Refusal(Bytes{}, "x.ans").find("x.ans: the file is empty"), std::string::npos);
    // Errors of an importer carry the file's name.
    const Bytes xbin = {'X', 'B', 'I', 'N', 0x1A, 40, 0, 1, 0, 16, 0};
    EXPECT_NE(Refusal(xbin, "a.xb").find("a.xb: offset 5: the picture is 40 columns"),
              std::string::npos);
}

TEST(ScreenImport, RowRangeText) {
    struct Case {
        const char* text;
        bool valid;
        int from, to;
    };
    // The cases show the accepted form: from:to in plain digits, from <= to, at most 100 rows,
    // nothing else around it, and no number too large.
    const Case cases[] = {
        {"0:99", true, 0, 99},  {"100:199", true, 100, 199}, {"5:5", true, 5, 5},
        {"0:100", false, 0, 0}, {"9:3", false, 0, 0},        {"x:9", false, 0, 0},
        {"3", false, 0, 0},     {":9", false, 0, 0},         {"-1:5", false, 0, 0},
        {"1:5 ", false, 0, 0},  {"99999999:1", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto range = kovdata::ParseRowRange(c.text);
        ASSERT_EQ(range.has_value(), c.valid) << c.text;
        if (range) {
            EXPECT_EQ(range->from, c.from) << c.text;
            EXPECT_EQ(range->to, c.to) << c.text;
        }
    }
}

}  // namespace
