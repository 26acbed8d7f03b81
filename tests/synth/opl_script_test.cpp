// The register-script format: what a well-formed script means, and how a broken one is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "synth_test_util.h"

namespace {

using synth::ParseOplScript;
using synth::ScriptError;

// Carriage returns, `#` comment lines and blank lines are skipped. Register and value digits are
// read as hexadecimal in either case.
TEST(OplScript, ParsesHeaderWritesAndComments) {
    const auto s = ParseOplScript(
        "# test\r\nrate 49716\nlength 100\n# a comment between writes\n0 01 20\n0 b0 2E\n\n99 bd "
        "ff\n",
        "t.txt");
    EXPECT_EQ(s.rate, 49716u);
    EXPECT_EQ(s.length, 100u);
    // Comments and blank lines produce no writes, so only the three write lines count.
    ASSERT_EQ(s.writes.size(), 3u);
    EXPECT_EQ(s.writes[0].reg, 0x01);
    EXPECT_EQ(s.writes[0].value, 0x20);
    EXPECT_EQ(s.writes[1].reg, 0xB0);
    EXPECT_EQ(s.writes[1].value, 0x2E);
    // The sample index is decimal, unlike the register and value.
    EXPECT_EQ(s.writes[2].sample, 99u);
    EXPECT_EQ(s.writes[2].value, 0xFF);
}

// A missing `rate` or `length` line is reported against the file alone. Every other error names
// the line where parsing stopped, counting comment lines as well.
TEST(OplScript, MalformedScriptsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "song.txt: no 'rate' line"},
        {"rate 49716\n", "song.txt: no 'length' line"},
        {"length 10\n", "song.txt:1: expected 'rate 49716'"},
        {"rate 44100\nlength 10\n", "song.txt:1: rate 44100 is not the chip's native rate 49716"},
        {"rate 49716\nlen 10\n", "song.txt:2: expected 'length SAMPLES'"},
        {"rate 49716\nlength -5\n", "song.txt:2: length '-5' is not a decimal number"},
        {"rate 49716\nlength 999999999999\n",
         "song.txt:2: length '999999999999' is not a decimal number in range"},
        {"rate 49716\nlength 200000000\n", "song.txt:2: length 200000000 is longer than one hour"},
        {"rate 49716\nlength 10\n0 01\n", "song.txt:3: expected 'SAMPLE RR VV'"},
        {"rate 49716\nlength 10\n0 1 20\n",
         "song.txt:3: register '1' is not two hexadecimal digits"},
        {"rate 49716\nlength 10\n0 01 2g\n",
         "song.txt:3: value '2g' is not two hexadecimal digits"},
        {"rate 49716\nlength 10\nx 01 20\n",
         "song.txt:3: sample index 'x' is not a decimal number"},
        {"rate 49716\nlength 10\n10 01 20\n",
         "song.txt:3: sample index 10 is not below the length 10"},
        {"rate 49716\nlength 10\n5 01 20\n# c\n4 01 20\n",
         "song.txt:5: sample index 4 is before the previous write's 5"},
    };
    for (const auto& c : cases) {
        try {
            ParseOplScript(c.text, "song.txt");
            // ADD_FAILURE lets the loop go on to the remaining cases after one of them is wrongly
            // accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& e) {
            // The message only has to appear inside what(), so the parser may add text around it.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "got: " << e.what() << "\nwanted: " << c.message;
        }
    }
}

TEST(OplScript, RenderAppliesWritesBeforeTheirSampleAndInFileOrder) {
    // Key on then off at the same index: the chip never sees the key down, so nothing sounds.
    // Key on alone at 50: silence before, sound from sample 50.
    synth_test::Writes on_off = synth_test::CarrierOnly(0x10 | 1, 4, 0x244);
    // The last write of the carrier setup is moved to sample 50, the same index as the key-off
    // appended below.
    on_off.back().sample = 50;
    // The copy is taken before the key-off is added, so `on` keeps the key on alone.
    synth_test::Writes on = on_off;
    // 0x12 leaves bit 5 (0x20) clear, so this write to 0xB0 releases the key that was set at the
    // same index.
    on_off.push_back(synth_test::W(50, 0xB0, 0x12));
    const auto silent = synth_test::Render(on_off, 100);
    const auto sound = synth_test::Render(on, 100);
    // Writes at one index are applied in file order before that sample is produced, so the chip
    // never holds the key down.
    EXPECT_EQ(synth_test::PeakAbs(silent, 0, 100), 0);
    EXPECT_EQ(synth_test::PeakAbs(sound, 0, 50), 0);
    // Sample 50 itself already sounds, which shows that writes take effect before their own
    // sample.
    EXPECT_NE(sound[50], 0);
    // The render holds exactly the requested number of samples.
    EXPECT_EQ(sound.size(), 100u);
}

}  // namespace
