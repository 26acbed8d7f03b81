// The ANSI interpreter: what ANSI.SYS on an 80-column screen would show, cell by cell.
#include "format/art_ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/format/art_bytes.h"

namespace {

using arttest::Bytes;
using arttest::operator+;
using arttest::Cell;
using arttest::CellAt;
using arttest::FromText;
using arttest::SauceBlock;
using arttest::SauceFields;

constexpr uint8_t Grey = 0x07;

kovdata::ArtPicture Ansi(const std::string& text) {
    return kovdata::ImportAnsi(FromText(text));
}

std::string Esc(const std::string& sequence) {
    return "\x1b[" + sequence;
}

TEST(AnsiText, LinesAndUntouchedCells) {
    const auto p = Ansi("AB\r\nC");
    EXPECT_EQ(p.rows, 2);
    EXPECT_EQ(CellAt(p, 0, 0), (Cell{'A', Grey}));
    EXPECT_EQ(CellAt(p, 0, 1), (Cell{'B', Grey}));
    EXPECT_EQ(CellAt(p, 1, 0), (Cell{'C', Grey}));
    EXPECT_EQ(CellAt(p, 0, 79), (Cell{' ', Grey}));  // not written: a space on grey
    EXPECT_FALSE(p.ice);
    EXPECT_FALSE(p.sauce);
}

TEST(AnsiText, ControlBytesOtherThanTheFewAreGlyphs) {
    // 0x01 (a face), 0x10 (a triangle), 0x7F (a house) show; BEL does nothing; BS steps back.
    const auto p = Ansi(
        "\x01\x10\x07\x7F"
        "AB\bC");
    EXPECT_EQ(CellAt(p, 0, 0).ch, 0x01);
    EXPECT_EQ(CellAt(p, 0, 1).ch, 0x10);
    EXPECT_EQ(CellAt(p, 0, 2).ch, 0x7F);
    EXPECT_EQ(CellAt(p, 0, 3).ch, 'A');
    EXPECT_EQ(CellAt(p, 0, 4).ch, 'C');
}

TEST(AnsiText, CharacterAfterTheLastColumnStartsTheNextRowAtOnce) {
    const auto wrapped = Ansi(std::string(80, 'x') + "y");
    EXPECT_EQ(CellAt(wrapped, 0, 79).ch, 'x');
    EXPECT_EQ(CellAt(wrapped, 1, 0).ch, 'y');
    // The cursor is on the next row already, so CR LF after a full row leaves one empty, as on DOS.
    const auto full_row_then_newline = Ansi(std::string(80, 'x') + "\r\ny");
    EXPECT_EQ(CellAt(full_row_then_newline, 1, 0).ch, ' ');
    EXPECT_EQ(CellAt(full_row_then_newline, 2, 0).ch, 'y');
    EXPECT_EQ(full_row_then_newline.rows, 3);
}

TEST(AnsiText, WrapCanBeTurnedOff) {
    const auto p = Ansi(Esc("=7l") + std::string(79, 'x') + "yz" + Esc("=7h") + "\r\nA");
    EXPECT_EQ(CellAt(p, 0, 79).ch, 'z');  // the last column is overwritten
    EXPECT_EQ(CellAt(p, 1, 0).ch, 'A');
}

TEST(AnsiText, TabGoesToTheNextMultipleOfEight) {
    const auto p = Ansi("A\tB\tC" + std::string(70, '.') + "\tD");
    EXPECT_EQ(CellAt(p, 0, 8).ch, 'B');
    EXPECT_EQ(CellAt(p, 0, 16).ch, 'C');
    EXPECT_EQ(CellAt(p, 0, 9).ch, ' ');  // moved over, not written
    // The dots wrap to the next row, ending at column 6; the tab goes on to 8 there.
    EXPECT_EQ(CellAt(p, 1, 6).ch, '.');
    EXPECT_EQ(CellAt(p, 1, 8).ch, 'D');
    // A tab after the last stop (72) goes on to the next row, as the spaces DOS writes for it do.
    const auto last = Ansi(std::string(75, '.') + "\tE");
    EXPECT_EQ(CellAt(last, 1, 0).ch, 'E');
}

TEST(AnsiText, EofMarkEndsTheText) {
    const auto p = Ansi(
        "AB\x1A"
        "CD");
    EXPECT_EQ(CellAt(p, 0, 2).ch, ' ');
    EXPECT_EQ(p.rows, 1);
}

TEST(AnsiText, PictureGrowsDownWithTheCursor) {
    const auto p = Ansi(Esc("60B") + "X\r\n\r\n");
    EXPECT_EQ(p.rows, 61);  // trailing newlines write nothing and add no rows
    EXPECT_EQ(CellAt(p, 60, 0).ch, 'X');
}

TEST(AnsiText, WritingFarDownIsRefusedWithTheOffset) {
    try {
        Ansi("ab" + Esc("20000;1H") + "X");
        FAIL() << "not refused";
    } catch (const kovdata::ArtError& e) {
        EXPECT_NE(std::string(e.what()).find("offset 12"), std::string::npos) << e.what();
    }
}

// Where the cursor is after a sequence, seen by the 'X' written there.
TEST(AnsiCursor, MovesAreClampedAtTheEdges) {
    struct Case {
        std::string text;
        int row, column;
    };
    const Case cases[] = {
        {"ab" + Esc("A"), 0, 2},           // up at the top row: stays
        {"\r\n\r\nab" + Esc("5A"), 0, 2},  //
        {"\r\n\r\nab" + Esc("A"), 1, 2},   // default 1
        {"\r\n\r\nab" + Esc("0A"), 1, 2},  // 0 counts as 1
        {"ab" + Esc("B"), 1, 2},           // down
        {"ab" + Esc("3C"), 0, 5},          // right
        {"ab" + Esc("200C"), 0, 79},       // right past the edge: the last column
        {"abc" + Esc("2D"), 0, 1},         // left
        {"abc" + Esc("9D"), 0, 0},         // left past the edge: the first column
        {"abc" + Esc("H"), 0, 0},          // home
        {"abc" + Esc("5;10H"), 4, 9},      // 1-based
        {"abc" + Esc("5;10f"), 4, 9},      // f as H
        {"abc" + Esc(";10H"), 0, 9},       // missing row: 1
        {"abc" + Esc("3H"), 2, 0},         // missing column: 1
        {"abc" + Esc("0;0H"), 0, 0},       // 0 counts as 1
        {"abc" + Esc("3;200H"), 2, 79},    // column past the edge: the last
        {"ab" + Esc("s") + Esc("9;9H") + "q" + Esc("u"), 0, 2},  // save and restore
        {"ab" + Esc("u"), 0, 0},                                 // restore with nothing saved: home
        {"ab" + Esc("?25l") + Esc("1;2;3x"), 0, 2},              // unknown sequences: skipped
    };
    for (const Case& c : cases) {
        const auto p = Ansi(c.text + "X");
        ASSERT_GT(p.rows, c.row) << c.text.substr(2);
        EXPECT_EQ(CellAt(p, c.row, c.column).ch, 'X') << "after " << c.text.substr(2);
    }
}

TEST(AnsiCursor, LoneEscapeBeforeOtherText) {
    const auto p = Ansi(
        "ab\x1b"
        "cX");
    EXPECT_EQ(CellAt(p, 0, 2).ch, 'c');
    EXPECT_EQ(CellAt(p, 0, 3).ch, 'X');
}

TEST(AnsiClear, EraseLineFillsWithTheCurrentAttribute) {
    const auto p = Ansi("ABCD" + Esc("2D") + Esc("44m") + Esc("K") + Esc("0m") + "\r\nx");
    EXPECT_EQ(CellAt(p, 0, 1), (Cell{'B', Grey}));
    EXPECT_EQ(CellAt(p, 0, 2), (Cell{' ', 0x17}));  // blue background
    EXPECT_EQ(CellAt(p, 0, 79), (Cell{' ', 0x17}));
    EXPECT_EQ(CellAt(p, 1, 1), (Cell{' ', Grey}));  // the next row untouched

    const auto start = Ansi("ABCD" + Esc("2D") + Esc("41m") + Esc("1K"));
    EXPECT_EQ(CellAt(start, 0, 2), (Cell{' ', 0x47}));  // up to and with the cursor's cell
    EXPECT_EQ(CellAt(start, 0, 3), (Cell{'D', Grey}));
    const auto whole = Ansi("ABCD" + Esc("2D") + Esc("41m") + Esc("2K"));
    EXPECT_EQ(CellAt(whole, 0, 3), (Cell{' ', 0x47}));
}

TEST(AnsiClear, ClearScreenPaintsTheScreenAndHomesTheCursor) {
    const auto p = Ansi("\r\n\r\nold" + Esc("44m") + Esc("2J") + "N");
    EXPECT_EQ(p.rows, 25);  // the screen ANSI.SYS clears
    EXPECT_EQ(CellAt(p, 0, 0), (Cell{'N', 0x17}));
    EXPECT_EQ(CellAt(p, 2, 0), (Cell{' ', 0x17}));
    EXPECT_EQ(CellAt(p, 24, 79), (Cell{' ', 0x17}));
    // Other J forms are not ANSI.SYS's: nothing happens.
    const auto other = Ansi("ab" + Esc("J") + "X");
    EXPECT_EQ(CellAt(other, 0, 0).ch, 'a');
    EXPECT_EQ(CellAt(other, 0, 2).ch, 'X');
}

// Clears of the screen after one another, and what is written between and after them: the last
// clear's attribute fills every row there was, under what is written after it; rows first reached
// after it are untouched.
TEST(AnsiClear, RowsAfterManyClearsShowTheLastOneAndWhatFollowedIt) {
    const auto p =
        Ansi(Esc("30B") + "far" + Esc("41m") + Esc("2J") + Esc("10B") + "a" + Esc("42m") +
             Esc("2J") + Esc("43m") + Esc("2J") + Esc("5B") + "b" + Esc("0m") + Esc("40B") + "c");
    EXPECT_EQ(p.rows, 46);
    EXPECT_EQ(CellAt(p, 30, 0), (Cell{' ', 0x67}));   // "far": cleared by the last (brown) clear
    EXPECT_EQ(CellAt(p, 10, 0), (Cell{' ', 0x67}));   // "a": cleared again
    EXPECT_EQ(CellAt(p, 5, 0), (Cell{'b', 0x67}));    // written after the last clear
    EXPECT_EQ(CellAt(p, 5, 79), (Cell{' ', 0x67}));   // the rest of its row: the clear's
    EXPECT_EQ(CellAt(p, 45, 1), (Cell{'c', Grey}));   // a row reached after every clear
    EXPECT_EQ(CellAt(p, 45, 0), (Cell{' ', Grey}));   // untouched around the character
    EXPECT_EQ(CellAt(p, 30, 79), (Cell{' ', 0x67}));  // the last row the clears saw
    EXPECT_EQ(CellAt(p, 31, 0), (Cell{' ', Grey}));   // the first they did not

    // A SAUCE width under 80: a clear reaches the columns of that width only.
    SauceFields f;
    f.tinfo1 = 40;
    const auto narrow =
        kovdata::ImportAnsi(FromText(Esc("44m") + Esc("2J") + "n") + Bytes{0x1A} + SauceBlock(f));
    EXPECT_EQ(CellAt(narrow, 3, 39), (Cell{' ', 0x17}));
    EXPECT_EQ(CellAt(narrow, 3, 40), (Cell{' ', Grey}));
    EXPECT_EQ(CellAt(narrow, 0, 0), (Cell{'n', 0x17}));
}

TEST(AnsiRendition, AttributesOfSgrCodes) {
    struct Case {
        std::string sgr;
        uint8_t attribute;
    };
    const Case cases[] = {
        {"", 0x07},             // ESC[m: normal
        {"0", 0x07},            //
        {"1", 0x0F},            // bold: bright foreground
        {"5", 0x87},            // blink: bit 7
        {"7", 0x70},            // reverse: grey on black becomes black on grey
        {"1;7", 0x78},          // bold brightens the foreground shown, after the swap
        {"7;1", 0x78},          // in any order
        {"5;7", 0xF0},          //
        {"31", 0x04},           // red: attribute colour 4
        {"32", 0x02},           //
        {"33", 0x06},           // yellow without bold: brown
        {"34", 0x01},           // blue: attribute colour 1
        {"35", 0x05},           //
        {"36", 0x03},           //
        {"1;33", 0x0E},         // yellow
        {"44", 0x17},           //
        {"46;30", 0x30},        //
        {"7;31;44", 0x41},      // reverse: blue on red
        {"1;5;7;32;40", 0xA8},  // reversed green on black, bold, blink: dark grey on green
        {"91", 0x0C},           // bright red foreground
        {"7;91", 0xC0},         // reversed: the bright red is a background, bit 7
        {"101", 0xC7},          // bright red background: bit 7
        {"104;30", 0x90},       //
        {"1;22", 0x07},         // bold off
        {"5;25", 0x07},         // blink off
        {"7;27", 0x07},         // reverse off
        {"31;39", 0x07},        // default foreground
        {"44;49", 0x07},        // default background
        {"1;31;44;0", 0x07},    // reset
        {"1;31;0;32", 0x02},    // reset in the middle of a list
        {"38;5;2", 0x87},       // 38 and 2 are not ANSI.SYS's and are passed over; 5 blinks
    };
    for (const Case& c : cases) {
        const auto p = Ansi(Esc(c.sgr + "m") + "X");
        EXPECT_EQ(CellAt(p, 0, 0), (Cell{'X', c.attribute})) << "ESC[" << c.sgr << "m";
    }
}

TEST(AnsiRendition, BoldStaysAcrossColourChanges) {
    const auto p = Ansi(Esc("1;31m") + "a" + Esc("32m") + "b");
    EXPECT_EQ(CellAt(p, 0, 0).attribute, 0x0C);
    EXPECT_EQ(CellAt(p, 0, 1).attribute, 0x0A);
}

TEST(AnsiIce, BrightBackgroundsOrTheSauceFlagMakeAnIcePicture) {
    EXPECT_FALSE(Ansi(Esc("5;44m") + "x").ice);
    EXPECT_TRUE(Ansi(Esc("104m") + "x").ice);
    SauceFields f;
    f.tflags = 0x01;
    const auto flagged =
        kovdata::ImportAnsi(FromText(Esc("5;44m") + "x") + Bytes{0x1A} + SauceBlock(f));
    EXPECT_TRUE(flagged.ice);
    EXPECT_EQ(CellAt(flagged, 0, 0).attribute, 0x97);  // bit 7 kept, to be shown bright
    f.tflags = 0;
    EXPECT_FALSE(kovdata::ImportAnsi(FromText("x") + SauceBlock(f)).ice);
}

TEST(AnsiSauce, RecordAndCommentsBehindTheEofMarkAreNotShown) {
    SauceFields f;
    f.title = "Title";
    f.author = "Author";
    f.comments = {"a comment"};
    const auto p = kovdata::ImportAnsi(FromText("AB") + Bytes{0x1A} + SauceBlock(f));
    EXPECT_EQ(p.rows, 1);
    EXPECT_EQ(CellAt(p, 0, 2).ch, ' ');
    ASSERT_TRUE(p.sauce);
    EXPECT_EQ(p.sauce->title, "Title");
    EXPECT_EQ(p.sauce->comments.size(), 1u);
    // Without the EOF mark the record still is not text.
    const auto unmarked = kovdata::ImportAnsi(FromText("AB") + SauceBlock(f));
    EXPECT_EQ(unmarked.rows, 1);
    EXPECT_EQ(CellAt(unmarked, 0, 2).ch, ' ');
}

TEST(AnsiSauce, WidthFromTheRecord) {
    SauceFields f;
    f.tinfo1 = 40;
    const auto narrow = kovdata::ImportAnsi(FromText(std::string(41, 'x')) + SauceBlock(f));
    EXPECT_EQ(CellAt(narrow, 1, 0).ch, 'x');  // wraps at 40
    EXPECT_EQ(CellAt(narrow, 0, 40).ch, ' ');
    f.tinfo1 = 132;
    try {
        kovdata::ImportAnsi(FromText("x") + SauceBlock(f));
        FAIL() << "132 columns accepted";
    } catch (const kovdata::ArtError& e) {
        EXPECT_NE(std::string(e.what()).find("132 columns"), std::string::npos) << e.what();
    }
    f.tinfo1 = 0;  // no width given: 80
    EXPECT_EQ(
        CellAt(kovdata::ImportAnsi(FromText(std::string(80, 'x') + "y") + SauceBlock(f)), 1, 0).ch,
        'y');
}

}  // namespace
