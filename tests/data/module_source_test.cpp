// The module compiler: exact bytes of a small module, note names, instrument fields, and
// faults reported with their line.
#include "format/module_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/module_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compile(const std::string& text) {
    return kovdata::CompileModule(text, "test.txt");
}

Bytes Signature() {
    EXPECT_EQ(std::string(kovdata::ModuleSignature, 4), "KOV ");
    return Bytes(kovdata::ModuleSignature, kovdata::ModuleSignature + 16);
}

void Append(Bytes& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

TEST(ModuleSource, SmallModuleGivesExactBytes) {
    const std::string text = R"(# a small module that touches every part of the layout
speed 6
rate 50
description Hi

instrument 20 lead
  modulator mult=1 level=16 attack=15 decay=2 sustain=4 release=5 hold=1
  carrier   mult=2 level=3 ksl=2 attack=14 decay=3 sustain=5 release=6 wave=1
  channel   feedback=6 connection=fm
instrument 2 raw registers
  modulator 20=0x21 40=0x0A 60=0xF1 80=0x32 E0=0
  carrier   20=0x01 40=0x00 60=0xF2 80=0x53 E0=3
  channel   C0=0x0B

order 0 1 5 jump 1

pattern 1
00 | C-4 20 ... |             | ... .. C20
05 |            |             |
10 | OFF .. ... | D#3 02 A05  |
63 | ... .. 3FF |

pattern 0
00 | ... .. F03 |             | ... .. D10 |

pattern 5
)";
    Bytes want = Signature();
    Append(want, {0x10, 0x86, 'H', 'i', 0x00});
    // Instruments in number order; record bytes: carrier/modulator of 0x20, 0x40, 0x60,
    // 0x80, then 0xC0, then carrier/modulator of 0xE0.
    Append(want, {2, 0x01, 0x21, 0x00, 0x0A, 0xF2, 0xF1, 0x53, 0x32, 0x0B, 0x03, 0x00});
    Append(want, {20, 0x02, 0x21, 0x83, 0x10, 0xE3, 0xF2, 0x56, 0x45, 0x0C, 0x01, 0x00});
    Append(want, {0x00});
    Append(want, {4, 0x00, 0x01, 0x05, 0x81});
    // Pattern offset table at 51: pattern 0 at 115, pattern 1 at 124, pattern 5 empty.
    Bytes table(64, 0);
    table[0] = 115;
    table[2] = 124;
    want.insert(want.end(), table.begin(), table.end());
    // Pattern 0: line 0 is the last record; set speed 3 (4 bytes), break to line 16.
    Append(want, {0x80, 0x00, 0x00, 0x0F, 0x03, 0x82, 0x00, 0x0D, 0x10});
    // Pattern 1: C-4 is note 12 of block 3; instrument 20 puts bit 7 in the note byte.
    Append(want, {0x00, 0x00, 0xBC, 0x40, 0x82, 0x00, 0x0C, 0x20});
    Append(want, {0x0A, 0x00, 0x0F, 0x00, 0x81, 0x33, 0x2A, 0x05});
    Append(want, {0xBF, 0x80, 0x00, 0x03, 0xFF});

    EXPECT_EQ(Compile(text), want);

    // Written with CR LF line ends, the same source gives the same bytes.
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Compile(crlf), want);
}

// `pattern N = M` gives N the offset of M's records, stored once; through a chain too, and 0 for
// a pattern without records. `pattern N = M from L`: the offset of M's record of line L.
TEST(ModuleSource, APatternThatPlaysAnothersLinesSharesItsOffset) {
    const Bytes module = Compile(R"(speed 4
rate 50
order 0 1 2 3 4 5
pattern 0
00 | C-4 .. ... |
07 |            | D-4 .. ...
pattern 2 = 1
pattern 1 = 0
pattern 3
pattern 4 = 3
pattern 5 = 0 from 7
)");
    const size_t table = 18 + 1 + 7;
    const auto offset = [&](int p) {
        return module[table + 2 * p] | module[table + 2 * p + 1] << 8;
    };
    EXPECT_EQ(offset(0), static_cast<int>(table + 64));
    EXPECT_EQ(offset(1), offset(0));
    EXPECT_EQ(offset(2), offset(0));
    EXPECT_EQ(offset(3), 0);
    EXPECT_EQ(offset(4), 0);
    EXPECT_EQ(offset(5), offset(0) + 4);       // after line 0's record: line byte and an entry
    EXPECT_EQ(module.size(), table + 64 + 8);  // pattern 0's two records, once
}

// Offset of pattern 0's first channel entry in a module made by OneCell.
constexpr size_t CellOffset = 18 + 13 + 2 + 64 + 1;

std::string OneCell(const std::string& cell, const std::string& head = "speed 4\nrate 50\n") {
    return head + R"(instrument 17 x
  modulator mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  carrier   mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  channel   feedback=0 connection=fm
order 0
pattern 0
00 | )" + cell +
           "\n";
}

// A module's offsets are 16-bit, so it may fill 65,536 bytes and no more. The compiler makes a
// module of that size (here padded by its description), which the structural check that `kov`
// runs lets through, and refuses one byte more.
TEST(ModuleSource, ModulesFillUpToTheLimitOfTheirOffsets) {
    const auto with_description = [](size_t length) {
        return OneCell("C-4 .. ...",
                       "speed 4\nrate 50\ndescription " + std::string(length, 'd') + "\n");
    };
    const size_t fill = 65536 - (CellOffset + 3) - 1;  // the description and its closing 0
    const Bytes largest = Compile(with_description(fill));
    EXPECT_EQ(largest.size(), 65536u);
    const auto fault = kov::CheckModule(largest);
    EXPECT_FALSE(fault.has_value()) << fault->what;
    try {
        Compile(with_description(fill + 1));
        FAIL() << "a module of 65,537 bytes was compiled";
    } catch (const kovdata::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("65,537 bytes; a module is at most 65,536"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ModuleSource, NoteNamesGiveNoteAndBlock) {
    struct Case {
        const char* name;
        uint8_t note_byte;
    };
    // Note k (1..11) is k semitones above C in its block; C is note 12 of the block below.
    const Case cases[] = {
        {"C#0", 0x01}, {"B-0", 0x0B}, {"C-1", 0x0C}, {"C-4", 0x3C}, {"C#4", 0x41},
        {"A-4", 0x49}, {"A#4", 0x4A}, {"B-4", 0x4B}, {"C-5", 0x4C}, {"G-2", 0x27},
        {"B-7", 0x7B}, {"C-8", 0x7C}, {"OFF", 0x0F}, {"===", 0x0F},
    };
    for (const Case& c : cases) {
        Bytes m = Compile(OneCell(std::string(c.name) + " .. ..."));
        ASSERT_EQ(m.size(), CellOffset + 3) << c.name;
        EXPECT_EQ(m[CellOffset], 0x80) << c.name;
        EXPECT_EQ(m[CellOffset + 1], c.note_byte) << c.name;
        EXPECT_EQ(m[CellOffset + 2], 0x00) << c.name;
    }
}

TEST(ModuleSource, EntryBytesForInstrumentsAndEffects) {
    struct Case {
        const char* cell;
        Bytes entry;  // note byte, instrument/effect byte, parameter if any
    };
    const Case cases[] = {
        {"A-4 17 ...", {0xC9, 0x10}},        // instrument 17: bit 7 of the note byte + 1
        {"... .. 1A0", {0x00, 0x01, 0xA0}},  // pitch slide up
        {"... .. 208", {0x00, 0x02, 0x08}},  // pitch slide down
        {"G-4 .. 310", {0x47, 0x03, 0x10}},  // tone portamento to G-4
        {"... .. 500", {0x00, 0x05, 0x00}},  // portamento on, no volume slide
        {"OFF 17 A33", {0x8F, 0x1A, 0x33}},  // key off, load, louder by 1
        {"C-3 .. C3F", {0x2C, 0x0C, 0x3F}},  // set volume 63
        {"... .. F00", {0x00, 0x0F, 0x00}},  // set speed 0: 256 ticks a line
        {"... .. 000", {}},                  // nothing at all: no entry
    };
    for (const Case& c : cases) {
        Bytes m = Compile(OneCell(c.cell));
        if (c.entry.empty()) {
            EXPECT_EQ(m.size(), CellOffset - 1) << c.cell;  // no line record
            EXPECT_EQ(m[18 + 13 + 2], 0) << c.cell;         // pattern 0 has no records
            continue;
        }
        ASSERT_EQ(m.size(), CellOffset + 1 + c.entry.size()) << c.cell;
        Bytes got(m.begin() + CellOffset + 1, m.end());
        EXPECT_EQ(got, c.entry) << c.cell;
    }
}

TEST(ModuleSource, OperatorFieldsLandInTheirRegisterBits) {
    struct Case {
        const char* extra;  // added to the carrier line of OneCell's instrument
        size_t record_byte;
        uint8_t value;
    };
    const Case cases[] = {
        {"tremolo=1", 0, 0x81}, {"vibrato=1", 0, 0x41}, {"hold=1", 0, 0x21},
        {"ksr=1", 0, 0x11},     {"ksl=3", 2, 0xC0},     {"wave=2", 9, 0x02},
    };
    for (const Case& c : cases) {
        std::string text = OneCell("C-4 .. ...");
        const std::string line = "carrier   mult=1";
        text.insert(text.find(line) + line.size(), std::string(" ") + c.extra);
        Bytes m = Compile(text);
        EXPECT_EQ(m[18 + 1 + c.record_byte], c.value) << c.extra;
    }
    // Slow timer, no description: flags 0x44 and the instrument list at offset 18.
    Bytes slow = Compile(OneCell("C-4 .. ...", "speed 4\nrate 18.2\n"));
    EXPECT_EQ(slow[17], 0x44);
    EXPECT_EQ(slow[18], 17);
    // An empty description still sets the flag and stores its closing 0.
    Bytes empty = Compile(OneCell("C-4 .. ...", "speed 31\nrate 50\ndescription\n"));
    EXPECT_EQ(empty[17], 0x9F);
    EXPECT_EQ(empty[18], 0);
    EXPECT_EQ(empty[19], 17);
    // Description lines are joined by a newline.
    Bytes two =
        Compile(OneCell("C-4 .. ...", "speed 4\nrate 50\ndescription a b\ndescription c\n"));
    EXPECT_EQ(std::string(two.begin() + 18, two.begin() + 24), std::string("a b\nc\0", 6));
}

TEST(ModuleSource, FaultsNameTheirLine) {
    const std::string head = R"(speed 4
rate 50
instrument 1 x
  modulator mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  carrier   mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  channel   feedback=0 connection=fm
)";  // the case text starts on line 7
    struct Case {
        std::string text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"speed 5\norder 0\npattern 0\n", 7, "'speed' is given twice"},
        {"order 0\npattern 0\n00 | H-4 .. ... |\n", 9, "unknown note 'H-4'"},
        {"order 0\npattern 0\n00 | E#4 .. ... |\n", 9, "write F-4"},
        {"order 0\npattern 0\n00 | C-0 .. ... |\n", 9, "below the lowest note"},
        {"order 0\npattern 0\n00 | D-8 .. ... |\n", 9, "above the highest note"},
        {"order 0\npattern 0\n00 | C-4 09 ... |\n", 9, "instrument 9 is not defined"},
        {"order 0\npattern 0\n00 | ... 01 A01 |\n", 9, "only loaded with a note"},
        {"order 0\npattern 0\n00 | C-4 01 303 |\n", 9, "without loading an instrument"},
        {"order 0\npattern 0\n00 | OFF .. 303 |\n", 9, "needs a note"},
        {"order 0\npattern 0\n00 | ... .. 401 |\n", 9, "effect 4 is no command"},
        {"order 0\npattern 0\n00 | ... .. D40 |\n", 9, "the line must be 00..3F"},
        {"order 0\npattern 0\n00 | ... .. C40 |\n", 9, "above 3F"},
        {"order 0\npattern 0\n00 | C-4 .. A5 |\n", 9, "two hex digits"},
        {"order 0\npattern 0\n00 | C-4 .. |\n", 9, "a cell is note, instrument and effect"},
        {"order 0\npattern 0\n00 ||||||||||C-4 .. ...\n", 9, "there are 9 channels"},
        {"order 0\npattern 0\n05 | C-4 .. ... |\n03 | C-4 .. ... |\n", 10, "ascending order"},
        {"order 0\npattern 0\n05 | ... .. D00 |\n06 |\n", 10, "never played"},
        // Channels are named as people count them, 1 to 9 from the left.
        {"order 0\npattern 0\n05 | ... .. D00 | C-4 .. ... |\n", 9,
         "channel 2 comes after the pattern break on channel 1"},
        {"order 0\npattern 0\n64 | C-4 .. ... |\n", 9, "out of range 0..63"},
        {"order 0 2\npattern 0\n", 7, "pattern 2 is not defined"},
        {"order 0 jump 3\npattern 0\n", 7, "jumps count its 2 entries from 0, so 0 to 1"},
        {"order jump 0 0\npattern 0\n", 7, "must start with a pattern"},
        {"order 0 jump 2 jump 1\npattern 0\n", 7, "jump 2 (position 2 of the order list) leads"},
        // A chain that passes through a jump whose own target is outside the list: every target
        // is checked before a chain is followed through it.
        {"order 0 jump 2 jump 127\npattern 0\n", 7,
         "jump 127 goes past the end of the order list: jumps count its 3 entries"},
        {"order 0 jump 2\norder jump 100\npattern 0\n", 8, "jump 100 goes past the end"},
        {"order 0\npattern 0\npattern 0\n", 9, "already defined on line 8"},
        {"order 0\npattern 0\npattern 1 = 1\n", 9, "numbered below it only"},
        {"order 0\npattern 0\npattern 2 = 1\n", 9, "pattern 1 is not defined"},
        {"order 0\npattern 0\npattern 1 = 0\n00 | C-4 .. ... |\n", 10, "has none of its own"},
        {"order 0\npattern 0\npattern 1 0\n", 9, "'pattern N = M'"},
        {"order 0\npattern 0\n00 | C-4 .. ... |\n05 |\npattern 1 = 0 from 5\n", 11,
         "pattern 0 has no line 5 with a cell written"},
        {"order 0\npattern 0\n00 | C-4 .. ... |\npattern 1 = 0\npattern 2 = 1 from 0\n", 11,
         "'from' needs a pattern with lines of its own"},
        {"order 0\npattern 0\ninstrument 1 y\n", 9, "already defined on line 3"},
        {"order 0\npattern 0\ninstrument 2 y\n  carrier mult=1\n", 10, "needs level="},
        {"order 0\npattern 0\ninstrument 2 y\n  modulator atack=1\n", 10,
         "unknown operator field 'atack'"},
        {"order 0\npattern 0\ninstrument 2 y\n  modulator 20=1 mult=2\n", 10, "given whole"},
        {"order 0\npattern 0\ninstrument 2 y\norder 0\n", 9, "has no 'modulator' line"},
        {"order 0\npattern 0\n  carrier mult=1\n", 9, "must follow an 'instrument'"},
        {"order 0\n00 | C-4 .. ...\n", 8, "must follow a 'pattern'"},
        {"order 0\npattern 0\ndescription caf\xC3\xA9\n", 9, "printable ASCII"},
        {"order 0\npattern 0\ntempo 5\n", 9, "unknown heading 'tempo'"},
        {"order 0\npattern 0\nrate 60\n", 9, "rate 60"},
    };
    for (const Case& c : cases) {
        try {
            Compile(head + c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const kovdata::SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text << "\n" << e.what();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << c.text << "\n" << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("test.txt:" + std::to_string(c.line) + ": ", 0),
                      0u)
                << e.what();
        }
    }
}

// Nine channels that each load an instrument, play a note and slide (effect 5), breaking to line
// 63 of a pattern of 63 full lines before it: the tick takes longer than the check allows on the
// slowest PC. The source allows every part of it; the compiler refuses the whole at the line that
// makes the tick, with the check's reason.
TEST(ModuleSource, ATickTooLongIsRefusedAtItsLine) {
    std::string text = R"(speed 4
rate 50
instrument 1 x
  modulator mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  carrier   mult=1 level=0 attack=15 decay=0 sustain=0 release=0
  channel   feedback=0 connection=fm
order 0 1
pattern 0
)";  // the breaking line is line 9
    const auto line = [](int number, const std::string& cell, const std::string& last) {
        char head[8];
        std::snprintf(head, sizeof head, "%02d", number);
        std::string l = head;
        for (int c = 0; c < 8; ++c) l += " | " + cell;
        return l + " | " + last + " |\n";
    };
    const std::string heavy = line(0, "C-4 01 501", "C-4 01 D3F");
    std::string follower = "pattern 1\n";
    for (int n = 0; n < 63; ++n) follower += line(n, "C-4 .. ...", "C-4 .. ...");
    follower += "63 | C-4 .. ... |\n";
    try {
        Compile(text + heavy + follower);
        ADD_FAILURE() << "accepted";
    } catch (const kovdata::SourceError& e) {
        EXPECT_EQ(e.line(), 9) << e.what();
        EXPECT_NE(e.message().find("pattern 0, line 0: its tick takes"), std::string::npos)
            << e.what();
    }
    // Without the search through the full pattern the same line fits.
    follower = "pattern 1\n63 | C-4 .. ... |\n";
    EXPECT_NO_THROW(Compile(text + heavy + follower));
}

TEST(ModuleSource, MissingHeadingsAreFaultsOfTheFile) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"rate 50\norder 0\npattern 0\n", "no 'speed' line"},
        {"speed 4\norder 0\npattern 0\n", "no 'rate' line"},
        {"speed 4\nrate 50\npattern 0\n", "no 'order' line"},
    };
    for (const auto& c : cases) {
        try {
            Compile(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const kovdata::SourceError& e) {
            EXPECT_EQ(e.line(), 0);
            EXPECT_EQ(std::string(e.what()), std::string("test.txt: ") + e.message());
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
