// The tracker view's text: a line record decoded into its channel entries as the player plays them,
// each cell written as a module source writes it, the level meter and the clock.
#include "app/frontend/tracker_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/session/line_record.h"
#include "app/session/module_memory.h"
#include "format/module_source.h"

namespace kovtest {
namespace {

using kov::ChannelEntry;
using kov::DecodeLineRecord;
using kov::LineEntries;

// Joins the three column texts with single spaces, giving the "note ins eff" form every expected
// cell uses, such as "C#4 01 ...".
std::string CellText(const ChannelEntry& e) {
    return kov::NoteText(e) + " " + kov::InstrumentText(e) + " " + kov::EffectText(e);
}

// ---- one line record decoded -------------------------------------------------------------------

struct DecodeCase {
    // Printed with each failure, so one case can be told from another inside the shared loop.
    const char* name;
    // The offset handed to DecodeLineRecord; with 0xFFFD the record's bytes run past the block's
    // end and continue at its start.
    std::uint16_t record;             // where the record lies in the 64 KiB block
    std::vector<std::uint8_t> bytes;  // the record: line byte, then the channel entries
    std::vector<std::string> cells;   // channels 1..9 as "note ins eff", absent as "-"
};

// Each record is placed in a block whose other bytes are 0xEE, so a decoder reading beyond the
// record meets filler, not the record's own bytes.
TEST(TrackerText, ALineRecordDecodesAsThePlayerPlaysIt) {
    const DecodeCase cases[] = {
        {"entries for channels 0, 4 and 8 only",
         0x100,
         {0x05, 0x00, 0x41, 0x10, 0x04, 0x2C, 0x2C, 0x30, 0x88, 0x0F, 0x00},
         {"C#4 01 ...", "-", "-", "-", "C-3 02 C30", "-", "-", "-", "OFF .. ..."}},
        {"effects 4, 6-9, B and E carry a parameter: the next entry starts after it",
         0x100,
         {0x00, 0x00, 0x31, 0x04, 0x77, 0x81, 0x09, 0x00},
         {"C#3 .. 477", "A-0 .. ...", "-", "-", "-", "-", "-", "-", "-"}},
        {"instrument 20: bit 4 in the note byte",
         0x100,
         {0x00, 0x80, 0xC9, 0x40},
         {"A-4 20 ...", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"channel numbers 9 and up are passed over, their length counted",
         0x100,
         {0x00, 0x0C, 0x21, 0x1A, 0x05, 0x83, 0x21, 0x10},
         {"-", "-", "-", "C#2 01 ...", "-", "-", "-", "-", "-"}},
        {"two entries for one channel: the last one stays",
         0x100,
         {0x00, 0x02, 0x21, 0x10, 0x82, 0x35, 0x20},
         {"-", "-", "F-3 02 ...", "-", "-", "-", "-", "-", "-"}},
        {"a pattern break is the last entry that plays",
         0x100,
         {0x00, 0x00, 0x21, 0x10, 0x01, 0x00, 0x0D, 0x05, 0x82, 0x21, 0x10},
         {"C#2 01 ...", "... .. D05", "-", "-", "-", "-", "-", "-", "-"}},
        {"a break to line 64 or beyond is none",
         0x100,
         {0x00, 0x01, 0x00, 0x0D, 0x40, 0x82, 0x21, 0x10},
         {"-", "... .. D40", "C#2 01 ...", "-", "-", "-", "-", "-", "-"}},
        {"offsets wrap at 16 bits",
         0xFFFD,
         {0x00, 0x00, 0x21, 0x1C, 0x3F, 0x81, 0x22, 0x00},
         {"C#2 01 C3F", "D-2 .. ...", "-", "-", "-", "-", "-", "-", "-"}},
    };
    for (const DecodeCase& c : cases) {
        // The block covers the whole 16-bit space, so any uint16 offset indexes inside it.
        std::vector<std::uint8_t> block(65536, 0xEE);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // The cast makes the index wrap: for record 0xFFFD and i = 3 the byte lands at 0x0000,
            // which the "offsets wrap" case depends on.
            block[static_cast<std::uint16_t>(c.record + i)] = c.bytes[i];
        }
        const LineEntries line = DecodeLineRecord(block.data(), c.record);
        // The decoded line must hold one entry per expected cell, nine, before cells are compared
        // by index; a mismatch ends the test.
        ASSERT_EQ(c.cells.size(), line.size()) << c.name;
        for (std::size_t ch = 0; ch < line.size(); ++ch) {
            // Absent entries print as "-", so presence is checked together with the text.
            const std::string shown = line[ch].present ? CellText(line[ch]) : "-";
            EXPECT_EQ(shown, c.cells[ch]) << c.name << ", channel " << ch;
        }
    }
}

// The cells a module source writes come back as written: the decoding and the texts are the
// inverse of the compiler.
TEST(TrackerText, CellsOfACompiledSourceReadAsWritten) {
    // One cell per channel, nine in all, mixing key off, both instruments, effects with and
    // without a parameter, and the lowest and highest octaves.
    const char* cells[] = {"D-4 01 C30", "C-5 .. 3FF", "OFF 20 ...", "... .. A02", "C#0 .. ...",
                           "B-7 20 F06", "A#1 01 1A0", "G#6 .. 200", "C-8 01 D00"};
    // Instruments 1 and 20 are defined because the cells name them; pattern 0 gets one line, 00,
    // to which the loop below appends the cells.
    std::string source =
        "speed 4\nrate 50\n"
        "instrument 1 one\n"
        "  modulator mult=1 level=20 attack=15 decay=5 sustain=4 release=7\n"
        "  carrier   mult=1 level=4  attack=15 decay=3 sustain=2 release=7\n"
        "  channel   feedback=4 connection=fm\n"
        "instrument 20 twenty\n"
        "  modulator mult=2 level=10 attack=12 decay=5 sustain=4 release=7\n"
        "  carrier   mult=1 level=0  attack=15 decay=3 sustain=2 release=7\n"
        "  channel   feedback=0 connection=add\n"
        "order 0\npattern 0\n00";
    // Each cell follows a " | ", so the line reads "00 | D-4 01 C30 | C-5 .. 3FF | ...".
    for (const char* cell : cells) source += std::string(" | ") + cell;
    source += "\n";
    const std::vector<std::uint8_t> bytes = kovdata::CompileModule(source, "cells.txt");
    // The compiled bytes are laid out as the block DecodeLineRecord reads, so offsets inside it
    // are block offsets.
    const std::vector<std::uint8_t> block = kov::ModuleMemory(bytes);
    // Walk to the pattern offset table: header, instrument list, order list.
    std::size_t p = 18;
    while (block[p] != 0) p += 12;
    // Steps past the zero that ends the instrument list; p started at 18 and moved 12 bytes per
    // instrument entry.
    p += 1;
    // The order list is a count byte and that many entries; with the one entry here p moves 2.
    p += 1 + block[p];
    // The first pattern offset, low byte first.
    const auto record = static_cast<std::uint16_t>(block[p] | block[p + 1] << 8);
    const LineEntries line = DecodeLineRecord(block.data(), record);
    for (std::size_t ch = 0; ch < line.size(); ++ch) {
        // Every channel was written in the source, so each entry must be present.
        EXPECT_TRUE(line[ch].present) << ch;
        EXPECT_EQ(CellText(line[ch]), cells[ch]) << ch;
    }
}

// ---- cells as they play ------------------------------------------------------------------------

TEST(TrackerText, CellsShowWhatPlays) {
    // Each case fills an entry's raw bytes directly, so only the three text functions are tested,
    // not the decoding.
    struct Case {
        const char* name;
        std::uint8_t note_byte, instrument_effect, parameter;
        const char* cell;
    };
    const Case cases[] = {
        {"note 1 of block 3 is C#3", 0x31, 0x00, 0, "C#3 .. ..."},
        {"note 12 of block 3 is the C of octave 4", 0x3C, 0x00, 0, "C-4 .. ..."},
        {"note 11 of block 0", 0x0B, 0x10, 0, "B-0 01 ..."},
        {"key off with an instrument to load", 0x0F, 0x30, 0, "OFF 03 ..."},
        {"unused note 13 plays as a key off", 0x2D, 0x00, 0, "OFF .. ..."},
        {"note 0 with octave bits plays as a key off", 0x30, 0x20, 0, "OFF 02 ..."},
        {"a key off with effect 3 does nothing", 0x0F, 0x33, 0x10, "... .. 310"},
        {"effect 3 with a note: its instrument is not read", 0x45, 0x53, 0x08, "F-4 .. 308"},
        {"a note byte of 0: its instrument bits are not read", 0x00, 0x5A, 0x02, "... .. A02"},
        {"effect 0 has no parameter", 0x00, 0x00, 0, "... .. ..."},
        {"the parameter in two hex digits", 0x00, 0x0F, 0x06, "... .. F06"},
        {"instrument 31", 0xA2, 0xFC, 0x3F, "D-2 31 C3F"},
    };
    for (const Case& c : cases) {
        ChannelEntry e;
        // Set so the entry is treated as present.
        e.present = true;
        e.note_byte = c.note_byte;
        e.instrument_effect = c.instrument_effect;
        e.parameter = c.parameter;
        EXPECT_EQ(CellText(e), c.cell) << c.name;
    }
}

// ---- meter and clock ---------------------------------------------------------------------------

TEST(TrackerText, TheMeterFillsWithTheLevel) {
    // The full block character stands for one whole meter cell.
    const std::string full = "\u2588";
    struct Case {
        // 0 is the loudest; the cases show a 48 dB span over 4 cells, 12 dB a cell, drawn in
        // eighths of 1.5 dB.
        double attenuation_db;
        std::string meter;  // 4 cells
    };
    // Worked: 24 dB leaves 24 of 48 dB, two full cells; -3 dB still shows full; 47.9 dB leaves 0.1
    // dB, under half an eighth (0.75 dB), so blank.
    const Case cases[] = {
        {0, full + full + full + full},
        {-3, full + full + full + full},
        {24, full + full + "  "},
        {30, full + "\u258C  "},  // 18 of 48 dB left: 1.5 cells
        {45, "\u258E   "},        // 3 dB left: 1/16 of 4 cells, two eighths
        {47.9, "    "},           // less than half an eighth
        {48, "    "},
        {95.9, "    "},
    };
    for (const Case& c : cases) {
        // The width, 4, is the meter's cell count.
        EXPECT_EQ(kov::LevelMeter(c.attenuation_db, 4), c.meter) << c.attenuation_db;
    }
}

TEST(TrackerText, ClockShowsMinutesSecondsAndTenths) {
    // 59.99 shows 0:59.9, not 1:00.0, so tenths are cut off rather than rounded; 600 shows 10:00.0
    // with two minute digits; -0.01 shows 0:00.0.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00.0"},     {5.05, "0:05.0"}, {59.99, "0:59.9"},
        {65.35, "1:05.3"}, {600, "10:00.0"}, {-0.01, "0:00.0"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(kov::ClockText(seconds), text) << seconds;
}

}  // namespace
}  // namespace kovtest
