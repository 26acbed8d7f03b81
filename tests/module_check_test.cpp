// The structural check that stands between a module file and the player on the simulated PC.
#include "format/module_check.h"

#include <gtest/gtest.h>

#include "module_builder.h"

namespace kovtest {
namespace {

std::optional<kov::ModuleFault> Check(const std::vector<std::uint8_t>& m) {
    return kov::CheckModule(m);
}

// The order list ends in a jump to position 1. Pattern 0 uses effects with a key-off note and an
// entry on channel 0x7F.
ModuleBuilder Song() {
    ModuleBuilder b;
    b.description = "demo";
    b.instruments = {{1, Instrument{}}, {40, Instrument{}}};  // 40 is passed over by the player
    b.orders = {0, 1, 0x81};
    b.patterns[0] = {{0, {Ev(0, 1, 4, 1, 3, 5)}},
                     {9, {Ev(3, 13, 2, 0, 3, 0), Entry{0x7F, 0x0E, 0x00}}}};
    b.patterns[1] = {{70, {Ev(0, 1, 4)}}, {2, {Fx(1, 0xD, 0)}}};  // defined play: never reached
    return b;
}

TEST(ModuleCheck, AcceptsWhatThePlayerPlaysOrRefusesItself) {
    EXPECT_EQ(Check(Song().Build()), std::nullopt);
    // The check passes files the player refuses by itself. The trailing comments name the status
    // the player gives.
    EXPECT_EQ(Check(std::vector<std::uint8_t>{'M', 'Z', 0, 0}), std::nullopt);  // status 3
    auto short_bad_version = Song().Build();
    short_bad_version.resize(17);
    // Byte 16 is the version, and the file ends right after it.
    short_bad_version[16] = 0x11;
    EXPECT_EQ(Check(short_bad_version), std::nullopt);  // status 4
}

struct FaultCase {
    const char* name;
    std::vector<std::uint8_t> module;
    std::size_t offset;
    const char* what;
};

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> m, std::size_t size) {
    m.resize(size);
    return m;
}

TEST(ModuleCheck, RefusesWhatWouldReadOutsideTheFileOrLoop) {
    const auto song = Song().Build();
    const std::size_t table = Song().TableOffset();
    // With three order entries, the table sits 3 bytes after the first order byte. That byte is 49
    // in Song(), and list - 1 is the count byte.
    const std::size_t list = table - 3;

    // This takes the builder by value, so every case starts from a fresh Song().
    auto with = [](ModuleBuilder b, auto change) {
        change(b);
        return b.Build();
    };
    auto poke = [&](std::size_t at, std::uint8_t v) {
        auto m = song;
        m[at] = v;
        return m;
    };
    std::vector<FaultCase> cases = {
        {"tiny", {'K', 'O'}, 2, "inside the signature"},
        {"no version", Truncated(song, 16), 16, "version"},
        {"no flags", Truncated(song, 17), 17, "flags"},
        {"open description", Truncated(song, 21), 18, "description"},
        {"instrument cut", Truncated(song, 30), 23, "instrument 1"},
        {"no order list", Truncated(song, list - 1), list - 1, "order list"},
        {"order count 0", poke(list - 1, 0), list - 1, "no entries"},
        {"table cut", Truncated(song, table + 10), table, "pattern offset table"},
        {"jump at 0", poke(list, 0x81), list, "order position 1 is a jump"},
        {"jump too far", poke(list + 2, 0x83), list + 2, "past the last entry"},
        {"pattern 32", poke(list + 1, 32), list + 1, "pattern 32"},
        {"jump cycle",
         with(Song(),
              [](ModuleBuilder& b) {
                  // Position 1 jumps to 2 and 2 jumps to 1, so no pattern is reached. The fault is
                  // reported at the first jump taken.
                  b.orders = {0, 0x82, 0x81};
              }),
         list + 1, "cycle"},
        {"self jump",
         with(Song(),
              [](ModuleBuilder& b) {
                  b.orders = {0, 1, 0x82};
              }),
         list + 2, "cycle"},
        {"offset past end", with(Song(), [](ModuleBuilder& b) { b.forced_offsets[1] = 0xF000; }),
         0xF000, "pattern 1"},
        {"records cut", Truncated(song, song.size() - 1), song.size() - 4, "pattern 1, line 2"},
    };
    // A pattern whose last record lacks the last-line flag runs into the end of the file.
    auto no_last = song;
    // This is counted back from the end over the parameter, effect, note and channel bytes. With
    // bit 7 cleared, the check looks for another record and reaches the end of the file.
    no_last[song.size() - 1 - 3 - 1] &= 0x7F;  // the line byte of pattern 1's last record
    cases.push_back({"no last line", no_last, song.size(), "pattern 1"});

    for (const auto& c : cases) {
        const auto fault = Check(c.module);
        // ASSERT stops the loop at the first case that is let through, before `fault` is
        // dereferenced.
        ASSERT_TRUE(fault.has_value()) << c.name;
        EXPECT_EQ(fault->offset, c.offset) << c.name << ": " << fault->what;
        EXPECT_NE(fault->what.find(c.what), std::string::npos) << c.name << ": " << fault->what;
    }
}

}  // namespace
}  // namespace kovtest
