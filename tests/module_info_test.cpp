// What DescribeModule tells of a module: its parts decoded, and every rule it breaks at the
// offset where it breaks it.
#include "format/module_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/module_check.h"
#include "module_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kovtest::Ev;
using kovtest::ModuleBuilder;

struct Rule {
    std::size_t offset;
    std::string says;
    bool refused;
};

void ExpectRules(const kov::ModuleInfo& info, const std::vector<Rule>& want) {
    ASSERT_EQ(info.broken.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(info.broken[i].what);
        EXPECT_EQ(info.broken[i].offset, want[i].offset);
        EXPECT_NE(info.broken[i].what.find(want[i].says), std::string::npos);
        EXPECT_EQ(info.broken[i].refused, want[i].refused);
    }
}

TEST(ModuleInfo, RulesPlayedInADefinedWayAtTheirOffsets) {
    ModuleBuilder m;
    // The description holds a line record (line 5, channel 2, note 4) for pattern 1 to point at.
    m.description = "\x85\x82\x14\x10";
    m.instruments = {{40, {}}, {3, {}}};
    m.orders = {0, 1};
    // Pattern 0's records, from the start of the pattern data (the table's end):
    //   +0 line 2: +1 channel 9, +4 channel 1 with note 13, +7 channel 1 again
    //   +10 line 1 (after line 2), +11 channel 0
    //   +14 line 70, +15 channel 0 with a nonzero note byte of note number 0
    m.patterns[0] = {
        {2, {Ev(9, 1, 4), Ev(1, 13, 4), Ev(1, 2, 4)}}, {1, {Ev(0, 1, 4)}}, {70, {{0, 0x30, 0x00}}}};
    m.forced_offsets[1] = 18;
    const std::size_t table = m.TableOffset();
    const std::size_t data = table + 64;
    const kov::ModuleInfo info = kov::DescribeModule(m.Build());
    ExpectRules(info, {
                          {23, "instrument number 40", false},
                          {table + 2, "points into the description", false},
                          {data + 1, "names no channel", false},
                          {data + 4, "note number 13", false},
                          {data + 7, "channel 1 comes after channel 1", false},
                          {data + 10, "comes after line 2", false},
                          {data + 14, "line numbers end at 63", false},
                          {data + 15, "note number 0", false},
                      });
}

TEST(ModuleInfo, RefusalsAreTheStructuralChecksAndThePlayers) {
    ModuleBuilder cycle;
    cycle.orders = {0, 0x80 | 2, 0x80 | 1};
    const Bytes cycle_bytes = cycle.Build();
    const kov::ModuleFault fault = *kov::CheckModule(cycle_bytes);
    const kov::ModuleInfo info = kov::DescribeModule(cycle_bytes);
    ExpectRules(info, {{fault.offset, fault.what, true}});
    EXPECT_TRUE(info.Refused());
    EXPECT_FALSE(info.order[1].lands_at.has_value());

    ModuleBuilder signature;
    signature.signature = "KOB by VELNORA!!";
    ExpectRules(kov::DescribeModule(signature.Build()), {{0, "status 3", true}});
}

TEST(ModuleInfo, PartsDecoded) {
    ModuleBuilder m;
    m.flags = 0x45;
    m.description = "two\nlines";
    kovtest::Instrument r{0xE1, 0x32, 0x8A, 0x3F, 0xF2, 0x1E, 0x47, 0xB9, 0x0D, 0x06, 0x01};
    m.instruments = {{5, r}, {2, {}}, {5, {}}};
    m.orders = {3, 0x80 | 3, 0x80 | 1, 4, 3};
    m.patterns[3] = {{0, {Ev(0, 1, 4, 0, 0xA, 0x10), Ev(1, 1, 4, 0, 0xC, 0x10)}},
                     {5, {Ev(0, 1, 4, 0, 0xA, 0x01)}}};
    m.patterns[6] = {{0, {Ev(0, 1, 4, 0, 0x1, 0x01)}}};
    const kov::ModuleInfo info = kov::DescribeModule(m.Build());
    EXPECT_TRUE(info.broken.empty());
    EXPECT_EQ(*info.flags, 0xC5);
    EXPECT_EQ(*info.description, "two\nlines");
    ASSERT_EQ(info.instruments.size(), 3u);
    EXPECT_TRUE(info.instruments[0].replaced);
    EXPECT_FALSE(info.instruments[2].replaced);

    const kov::OperatorFields carrier = kov::DecodeOperator(info.instruments[0].record, false);
    const kov::OperatorFields modulator = kov::DecodeOperator(info.instruments[0].record, true);
    EXPECT_EQ(carrier.tremolo, 1u);
    EXPECT_EQ(carrier.vibrato, 1u);
    EXPECT_EQ(carrier.sustaining_envelope, 1u);
    EXPECT_EQ(carrier.multiplier, 1u);
    EXPECT_EQ(carrier.key_scale_level, 2u);
    EXPECT_EQ(carrier.attenuation, 10u);
    EXPECT_EQ(carrier.attack_rate, 15u);
    EXPECT_EQ(carrier.decay_rate, 2u);
    EXPECT_EQ(carrier.sustain_level, 4u);
    EXPECT_EQ(carrier.release_rate, 7u);
    EXPECT_EQ(carrier.waveform, 2u);
    EXPECT_EQ(modulator.key_scale_rate, 1u);
    EXPECT_EQ(modulator.multiplier, 2u);
    EXPECT_EQ(modulator.attenuation, 63u);
    EXPECT_EQ(modulator.sustain_level, 11u);
    EXPECT_EQ(modulator.waveform, 1u);
    EXPECT_EQ(kov::DecodeChannel(info.instruments[0].record).feedback, 6u);
    EXPECT_TRUE(kov::DecodeChannel(info.instruments[0].record).additive);

    // Position 2 jumps to 1, itself a jump to 3: play goes on with pattern 4 there.
    ASSERT_EQ(info.order.size(), 5u);
    EXPECT_EQ(info.order[2].target, 1u);
    EXPECT_EQ(*info.order[2].lands_at, 3u);
    EXPECT_EQ(*info.order[2].pattern, 4u);

    // Patterns 3 and 4 are named (4 without records); 6 has records but plays nowhere.
    ASSERT_EQ(info.patterns.size(), 3u);
    EXPECT_EQ(info.Pattern(3)->size, 1u + 4 + 4 + 1 + 4);
    EXPECT_EQ(info.Pattern(3)->lines.size(), 2u);
    EXPECT_EQ(info.Pattern(4)->offset, 0u);
    EXPECT_TRUE(info.Pattern(4)->used);
    EXPECT_FALSE(info.Pattern(6)->used);
    // Effects are counted in the patterns that play.
    EXPECT_EQ(info.effect_uses[0xA], 2u);
    EXPECT_EQ(info.effect_uses[0xC], 1u);
    EXPECT_EQ(info.effect_uses[0x1], 0u);
}

// A module cut anywhere is described as far as its bytes go, reading none beyond them (the
// sanitizer build sees every read).
TEST(ModuleInfo, CutModulesAreReadWithinTheirBytes) {
    ModuleBuilder m;
    m.description = "cut";
    m.instruments = {{1, {}}};
    m.orders = {0, 1};
    m.patterns[0] = {{0, {Ev(0, 1, 4, 1, 0xA, 0x10), Ev(3, 2, 2)}}, {9, {Ev(1, 15, 0)}}};
    m.patterns[1] = {{3, {Ev(2, 4, 4)}}};
    const Bytes whole = m.Build();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const kov::ModuleInfo info = kov::DescribeModule(cut);
        EXPECT_TRUE(info.Refused());
    }
    EXPECT_FALSE(kov::DescribeModule(whole).Refused());
}

}  // namespace
