// The picture and the module that the program carries: they are current with their
// sources, and they are what the program needs (a guide page without unintended blink,
// a looping piece of music of the right length that uses every command).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/data.h"
#include "format/module_source.h"
#include "format/picture_source.h"

namespace {

// Source directory given by the build as a macro.
const std::string DataDir = KOV_DATA_SOURCE_DIR;

std::string ReadTextFile(const std::string& path) {
    // Binary mode hands line ends and a byte-order mark to the compiler unchanged.
    std::ifstream in(path, std::ios::binary);
    // EXPECT rather than ASSERT: an unreadable file still returns an empty text and the test goes
    // on.
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> Module() {
    // Copies the embedded module so it compares with CompileModule's byte vector.
    return std::vector<uint8_t>(ModuleImage, ModuleImage + ModuleImageSize);
}

TEST(ShippedData, ImagesAreCompiledFromTheCurrentSources) {
    const std::string module = DataDir + "/module.txt";
    // A source edited without rebuilding the embedded module fails here.
    EXPECT_EQ(kovdata::CompileModule(ReadTextFile(module), module), Module());
    const std::string screen = DataDir + "/screen.txt";
    const kovdata::Picture picture = kovdata::CompilePicture(ReadTextFile(screen), screen);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), ScreenImage));
    // 100 rows of 80 two-byte cells.
    EXPECT_EQ(sizeof(ScreenImage), 16000u);
}

// An editor may save a source with a UTF-8 byte-order mark first; the sources compile the same.
TEST(ShippedData, SourcesSavedWithAByteOrderMarkGiveTheSameImages) {
    // The UTF-8 byte-order mark.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string module = DataDir + "/module.txt";
    EXPECT_EQ(kovdata::CompileModule(bom + ReadTextFile(module), module), Module());
    const std::string screen = DataDir + "/screen.txt";
    const kovdata::Picture picture = kovdata::CompilePicture(bom + ReadTextFile(screen), screen);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), ScreenImage));
}

// Row r's character codes only, attributes skipped, so text in the picture can be searched as a
// string.
std::string Row(int r) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(ScreenImage[r * 160 + c * 2]);
    return s;
}

TEST(ShippedData, PictureIsAGuideOverAllHundredRows) {
    // Odd offsets are attributes; bit 7 is the blink bit. Offset i is in row i / 160 and column (i
    // % 160) / 2.
    for (int i = 1; i < 16000; i += 2) {
        ASSERT_EQ(ScreenImage[i] & 0x80, 0)
            << "blink bit in row " << i / 160 << " column " << (i % 160) / 2;
    }
    // Every row shows something: a visible glyph or a coloured background.
    for (int r = 0; r < 100; ++r) {
        bool shows = false;
        for (int c = 0; c < 80 && !shows; ++c) {
            const uint8_t ch = ScreenImage[r * 160 + c * 2];
            const uint8_t attr = ScreenImage[r * 160 + c * 2 + 1];
            // A cell shows when its background (bits 4-6) is not black, or its code is not one of
            // space, 0 or 0xFF and its foreground differs from its background; attribute 0x11 on
            // an 'A' shows nothing.
            shows = (attr & 0x70) != 0 ||
                    (ch != ' ' && ch != 0 && ch != 0xFF && (attr & 0x0F) != ((attr >> 4) & 0x07));
        }
        EXPECT_TRUE(shows) << "row " << r << " is empty";
    }
    std::string all;
    // Rows are joined with line ends, so a word split over two rows is not found.
    for (int r = 0; r < 100; ++r) all += Row(r) + "\n";
    for (const char* text : {"kovview", "VIEWER.COM", "Esc", "the kovview team"}) {
        EXPECT_NE(all.find(text), std::string::npos) << "the picture does not say " << text;
    }
    // It is drawn with blocks, shades and box lines, in many colours.
    std::set<uint8_t> codes;
    std::set<uint8_t> colours;
    // Foregrounds take values 0-15 and backgrounds 0-7 in the same set; all 16 values must occur.
    for (int i = 0; i < 16000; i += 2) {
        codes.insert(ScreenImage[i]);
        colours.insert(ScreenImage[i + 1] & 0x0F);
        colours.insert((ScreenImage[i + 1] >> 4) & 0x07);
    }
    for (uint8_t code : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xC4, 0xCD, 0xBA, 0xB3}) {
        EXPECT_TRUE(codes.count(code)) << "character 0x" << std::hex << int(code) << " unused";
    }
    EXPECT_EQ(colours.size(), 16u);
}

// An independent reading of the module format and the sequencer's timing rules: walks the
// order list line by line from the start and reports what it met.
struct Walk {
    double first_jump_seconds = -1;  // from the start until play first follows a jump
    double loop_seconds = -1;        // between the first and the second time
    std::set<int> effects;           // effect numbers of the entries played
    std::set<int> channels;          // channels that got a note
    std::set<int> instruments;       // instrument numbers of the entries played
    // Pattern breaks taken (effect 0xD with a parameter below 64).
    int breaks = 0;
    // Entries with effect 0xF played, each setting the speed.
    int speed_changes = 0;
};

// Reads the module's layout: an 18-byte header, a zero-terminated description when bit 7 of byte
// 17 is set, 12-byte instrument records ended by a 0 byte, a count byte, the order list and a
// table of pattern offsets.
struct Reader {
    // Holds a reference, so a Reader must not outlive the vector it was built on.
    const std::vector<uint8_t>& m;
    size_t order_offset = 0, order_count = 0, table = 0;
    // Instrument number to the offset of the 11 bytes after it.
    std::map<int, size_t> instruments;

    explicit Reader(const std::vector<uint8_t>& module) : m(module) {
        size_t p = 18;
        if (m.at(17) & 0x80) {
            while (m.at(p) != 0) ++p;
            ++p;
        }
        while (m.at(p) != 0) {
            // A record starts with its instrument number; its data follows.
            instruments[m[p]] = p + 1;
            p += 12;
        }
        // Steps over the 0 that ends the instrument list.
        ++p;
        order_count = m.at(p);
        order_offset = p + 1;
        table = order_offset + order_count;
    }
    // Two bytes, low first, giving the pattern's offset from the start of the module; the walk
    // treats 0 as a pattern with no records left.
    size_t PatternStart(int n) const { return m.at(table + 2 * n) | m.at(table + 2 * n + 1) << 8; }
};

Walk WalkModule(const std::vector<uint8_t>& m) {
    const Reader rd(m);
    Walk w;
    // Speed is the low five bits of byte 17: 0x84 gives 4.
    int speed = m[17] & 0x1F;
    size_t pos = 0;
    int line = 0;
    // The walk starts at the pattern of the first order entry.
    size_t ptr = rd.PatternStart(m.at(rd.order_offset));
    // Ticks run at 50 a second; the seconds below divide by 50.
    long ticks = 0;
    int jumps = 0;
    long first_jump_tick = 0;

    // Moves to the next order entry, wrapping to 0 after the last; an entry with bit 7 set is a
    // jump to the entry in its low seven bits. The first jump marks its tick and the second
    // measures the loop from it.
    auto advance = [&]() {
        pos = pos + 1 >= rd.order_count ? 0 : pos + 1;
        int steps = 0;
        while (m.at(rd.order_offset + pos) & 0x80) {
            pos = m[rd.order_offset + pos] & 0x7F;
            EXPECT_LT(pos, rd.order_count);
            // A chain of 256 jumps without reaching a pattern is reported as a circle.
            EXPECT_LT(++steps, 256) << "jumps in a circle";
            if (++jumps == 1) {
                first_jump_tick = ticks;
            } else if (jumps == 2) {
                w.loop_seconds = (ticks - first_jump_tick) / 50.0;
            }
        }
        ptr = rd.PatternStart(m.at(rd.order_offset + pos) & 0x7F);
    };
    // A record is a line byte (bit 7 marks the pattern's last record) and entries of channel, note
    // and instrument-effect bytes, plus a parameter only when the effect nibble is not 0; bit 7 of
    // the channel byte marks the last entry. Returns the offset after the record.
    auto skip_record = [&](size_t r) {
        size_t e = r + 1;
        while (true) {
            const bool last = m.at(e) & 0x80;
            e += (m.at(e + 2) & 0x0F) ? 4 : 3;
            if (last) return e;
        }
    };

    // Stops after the second jump, or after ten minutes (30,000 ticks) when the module never
    // jumps.
    while (jumps < 2 && ticks < 50L * 600) {
        int break_to = -1;
        // A record is read only when its line number is the current line; ptr 0 means the pattern
        // has no more records.
        if (ptr != 0 && (m.at(ptr) & 0x7F) == line) {
            size_t e = ptr + 1;
            while (true) {
                const uint8_t ch = m.at(e), note = m.at(e + 1), ie = m.at(e + 2);
                const int fx = ie & 0x0F;
                const uint8_t param = fx ? m.at(e + 3) : 0;
                // Channels 0 to 8, nine in all.
                EXPECT_LE(ch & 0x7F, 8);
                if ((note & 0x0F) >= 1 && (note & 0x0F) <= 12) w.channels.insert(ch & 0x7F);
                // Five-bit instrument number: bit 7 of the note byte is bit 4, the high nibble of
                // the next byte bits 0-3; note 0x85 with 0xF3 gives 16 + 15 = 31.
                const int ins = ((note >> 7) << 4) | (ie >> 4);
                // An entry with no note, with effect 3 or with instrument 0 does not count as
                // playing an instrument.
                if (note != 0 && fx != 3 && ins != 0) w.instruments.insert(ins);
                if (fx) w.effects.insert(fx);
                if (fx == 0xF) {
                    speed = param;
                    ++w.speed_changes;
                }
                // A break ends the record at once; the entries after it are not read.
                if (fx == 0xD && param < 64) {
                    break_to = param;
                    ++w.breaks;
                    break;
                }
                if (ch & 0x80) break;
                e += fx ? 4 : 3;
            }
            // Without a break, ptr moves to the next record, or to 0 after the pattern's last one.
            if (break_to < 0) ptr = (m[ptr] & 0x80) ? 0 : skip_record(ptr);
        }
        if (break_to >= 0) {
            ticks += speed + 1;  // the countdown is set to Speed, not Speed - 1
            line = break_to;
            advance();
            // In the new pattern, records for lines before the break target are skipped.
            while (ptr != 0 && (m.at(ptr) & 0x7F) < line) {
                ptr = (m[ptr] & 0x80) ? 0 : skip_record(ptr);
            }
        } else {
            // A line lasts speed ticks, except that speed 0 wraps to 255 and gives 256: speed 4
            // gives 4 ticks.
            ticks += ((speed - 1) & 0xFF) + 1;
            // A pattern has 64 lines.
            if (++line == 64) {
                line = 0;
                advance();
            }
        }
        // Set once, on the first pass after the first jump.
        if (jumps == 1 && w.first_jump_seconds < 0) w.first_jump_seconds = first_jump_tick / 50.0;
    }
    return w;
}

TEST(ShippedData, ModuleHeaderAsTheProgramWantsIt) {
    const std::vector<uint8_t> m = Module();
    ASSERT_GT(m.size(), 18u + 64u);
    // The first 16 bytes are the signature, which starts with "KOV ".
    EXPECT_EQ(std::string(m.begin(), m.begin() + 16), kovdata::ModuleSignature);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "KOV ");
    EXPECT_EQ(m[16], 0x10);
    EXPECT_EQ(m[17], 0x84);  // 50 ticks a second, speed 4, a description
    // A zero first description byte would end the description at once.
    EXPECT_NE(m[18], 0) << "the description is empty";
}

TEST(ShippedData, ModuleLoopsThroughAJumpWithinTheLengthOfASong) {
    const Walk w = WalkModule(Module());
    ASSERT_GE(w.first_jump_seconds, 0) << "play never follows an order-list jump";
    ASSERT_GE(w.loop_seconds, 0) << "the jump is taken only once";
    EXPECT_GE(w.first_jump_seconds, 40.0);
    EXPECT_LE(w.first_jump_seconds, 90.0);
    EXPECT_GE(w.loop_seconds, 40.0);
    EXPECT_LE(w.loop_seconds, 90.0);
}

TEST(ShippedData, ModulePlaysEveryCommandOnAllNineChannels) {
    const std::vector<uint8_t> m = Module();
    const Walk w = WalkModule(m);
    // Exactly these effect numbers are played, no more and no fewer.
    EXPECT_EQ(w.effects, (std::set<int>{0x1, 0x2, 0x3, 0x5, 0xA, 0xC, 0xD, 0xF}));
    EXPECT_GE(w.breaks, 1);
    EXPECT_GE(w.speed_changes, 2) << "a change of speed and the way back";
    EXPECT_EQ(w.channels.size(), 9u);
    const Reader rd(m);
    // Every instrument played must have a record in the module.
    for (int ins : w.instruments) EXPECT_TRUE(rd.instruments.count(ins)) << "instrument " << ins;
    EXPECT_GE(w.instruments.size(), 6u) << "bass, chords, lead and percussion voices";
}

}  // namespace
