// What the readable sources say beyond note names and colour names, so that every well-formed
// module and every picture has a source: raw cells, description bytes, whole register bytes,
// character code 0, colour keys beyond ASCII, and the picture's dump compiled back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/module_source.h"
#include "format/picture_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string Head = R"(speed 4
rate 50
instrument 1 x
  modulator mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  carrier   mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  channel   feedback=0 connection=fm
order 0
pattern 0
)";  // the pattern's lines start on line 9; its data at 18 + 13 + 2 + 64 = 97

constexpr size_t PatternData = 97;

Bytes Compile(const std::string& text) {
    return kovdata::CompileModule(text, "test.txt");
}

TEST(SourceGrowth, RawCellsAreStoredAsWritten) {
    // An entry that does nothing, instrument bits with no note, effects the player does not act
    // on, a parameter above 3F, key off in block 5, an undefined instrument, and a raw pattern
    // break that lets cells and lines follow it.
    const Bytes m = Compile(Head + "00 | raw 00 00 | raw 00 70 | raw 00 4B 99 | raw 00 CC 40\n" +
                            "01 | raw DF 20 | raw 85 F3 10 | raw 00 0D 05 | C-4 .. ...\n" +
                            "02 | ... .. D00\n");
    const Bytes want = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x70, 0x02,
                        0x00, 0x4B, 0x99, 0x83, 0x00, 0xCC, 0x40,  //
                        0x01, 0x00, 0xDF, 0x20, 0x01, 0x85, 0xF3, 0x10,
                        0x02, 0x00, 0x0D, 0x05, 0x83, 0x3C, 0x00,  //
                        0x82, 0x80, 0x00, 0x0D, 0x00};
    ASSERT_EQ(m.size(), PatternData + want.size());
    EXPECT_EQ(Bytes(m.begin() + PatternData, m.end()), want);
}

TEST(SourceGrowth, RawCellFaults) {
    struct Case {
        const char* cell;
        const char* message;
    };
    const Case cases[] = {
        {"raw 4D 00", "note number 13"},
        {"raw 3E 00", "note number 14"},
        {"raw 30 01 00", "must be 00"},
        {"raw 41 01", "exactly when the effect"},
        {"raw 41 00 05", "exactly when the effect"},
        {"raw 4 00", "two hexadecimal digits"},
        {"raw 41 0G", "two hexadecimal digits"},
        {"raw", "write 'raw NN II'"},
    };
    for (const Case& c : cases) {
        try {
            Compile(Head + "00 | " + c.cell + "\n");
            ADD_FAILURE() << "accepted: " << c.cell;
        } catch (const kovdata::SourceError& e) {
            EXPECT_EQ(e.line(), 9) << e.what();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SourceGrowth, DescriptionBytesAndWholeRegisters) {
    const Bytes m = Compile(
        "speed 4\nrate 50\ndescription-bytes 0x20 1 0xFF\ndescription-bytes 10 0x7F\n"
        "instrument 1 x\n"
        "  modulator mult=1 level=0 attack=15 decay=0 sustain=0 release=0 E0=0xFC\n"
        "  carrier   mult=1 level=0 attack=15 decay=0 sustain=0 release=0 E0=0x07\n"
        "  channel   C0=0xF3\n"
        "order 0\npattern 0\n");
    EXPECT_EQ(m[17], 0x84);
    EXPECT_EQ(Bytes(m.begin() + 18, m.begin() + 24), (Bytes{0x20, 0x01, 0xFF, 0x0A, 0x7F, 0x00}));
    EXPECT_EQ(m[24 + 1 + 8], 0xF3);   // C0
    EXPECT_EQ(m[24 + 1 + 9], 0x07);   // carrier E0
    EXPECT_EQ(m[24 + 1 + 10], 0xFC);  // modulator E0

    struct Case {
        const char* text;
        const char* message;
    };
    const Case faults[] = {
        {"description-bytes 0\n", "out of range 1..255"},
        {"description-bytes 256\n", "out of range 1..255"},
        {"description-bytes\n", "byte values 1..255"},
        {"description a\ndescription-bytes 1\n", "cannot be mixed"},
        {"description-bytes 1\ndescription a\n", "cannot be mixed"},
    };
    for (const Case& c : faults) {
        try {
            Compile(std::string("speed 4\nrate 50\n") + c.text + "order 0\npattern 0\n");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const kovdata::SourceError& e) {
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
        }
    }
}

// Every code and every attribute, in a picture of 256 different attributes: the dump gives the
// picture back, with code 0 written as U+2400 and keys beyond ASCII.
TEST(SourceGrowth, PictureDumpCompilesBackWithEveryCodeAndAttribute) {
    kovdata::Picture picture{};
    for (int cell = 0; cell < kovdata::PictureBytes / 2; ++cell) {
        picture[2 * cell] = static_cast<uint8_t>(cell);
        picture[2 * cell + 1] = static_cast<uint8_t>(cell + cell / 256);
    }
    const std::string text = kovdata::DumpPicture(picture);
    EXPECT_NE(text.find("\xE2\x90\x80"), std::string::npos);  // U+2400
    EXPECT_EQ(kovdata::CompilePicture(text, "dump.txt"), picture);

    std::ifstream in(std::string(KOV_DATA_SOURCE_DIR) + "/screen.txt");
    const std::string shipped{std::istreambuf_iterator<char>(in), {}};
    const kovdata::Picture screen = kovdata::CompilePicture(shipped, "screen.txt");
    EXPECT_EQ(kovdata::CompilePicture(kovdata::DumpPicture(screen), "dump.txt"), screen);
}

TEST(SourceGrowth, ColourKeysBeyondAscii) {
    std::string text = "colour \xC3\xA9 = yellow on blue blink\ncolour . = black\n";
    text += "|\xE2\x90\x80" + std::string(79, 'A') + "|\n:\xC3\xA9" + std::string(79, '.') + ":\n";
    for (int r = 1; r < 100; ++r)
        text += "|" + std::string(80, ' ') + "|\n:" + std::string(80, '.') + ":\n";
    const kovdata::Picture p = kovdata::CompilePicture(text, "pic.txt");
    EXPECT_EQ(p[0], 0x00);
    EXPECT_EQ(p[1], 0x9E);
    EXPECT_EQ(p[2], 'A');
    EXPECT_EQ(p[3], 0x00);
    for (const char* key : {"\xC2\xA0", "\xC2\xAD", " "}) {
        EXPECT_THROW(kovdata::CompilePicture(std::string("colour ") + key + " = white\n", "p.txt"),
                     kovdata::SourceError)
            << key;
    }
}

}  // namespace
