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
                          // the module's channel 1 is the second, as messages count them
                          {data + 7, "channel 2 comes after channel 2", false},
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
    EXPECT_EQ(info.Pattern(3)->records, 2u);
    EXPECT_EQ(info.Pattern(4)->offset, 0u);
    EXPECT_TRUE(info.Pattern(4)->used);
    EXPECT_FALSE(info.Pattern(6)->used);
    // Effects are counted in the patterns that play.
    EXPECT_EQ(info.effect_uses[0xA], 2u);
    EXPECT_EQ(info.effect_uses[0xC], 1u);
    EXPECT_EQ(info.effect_uses[0x1], 0u);
}

// Patterns that share one offset play the same records: they are walked once, their rules are
// found once, under the first pattern that plays them, and the others refer back to the first.
TEST(ModuleInfo, PatternsSharingAnOffsetAreDescribedOnce) {
    ModuleBuilder m;
    m.orders.clear();
    for (std::uint8_t p = 2; p < 32; ++p) m.orders.push_back(p);
    // +0 line 0: +1 channel 0 with a volume slide, +5 channel 9; +8 line 70.
    m.patterns[0] = {{0, {Ev(0, 1, 4, 0, 0xA, 0x01), Ev(9, 1, 4)}}, {70, {Ev(0, 1, 4)}}};
    const std::size_t data = m.TableOffset() + 64;
    for (int p = 1; p < 32; ++p) m.forced_offsets[p] = static_cast<std::uint16_t>(data);
    const kov::ModuleInfo info = kov::DescribeModule(m.Build());

    ASSERT_EQ(info.patterns.size(), 32u);
    EXPECT_FALSE(info.Pattern(0)->same_as.has_value());
    EXPECT_FALSE(info.Pattern(0)->used);
    for (unsigned p = 1; p < 32; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(info.Pattern(p)->same_as, 0u);
        EXPECT_EQ(info.Pattern(p)->used, p >= 2);
        EXPECT_EQ(info.Pattern(p)->records, 2u);
        EXPECT_EQ(info.Pattern(p)->size, 12u);
        EXPECT_TRUE(info.Pattern(p)->complete);
    }
    ExpectRules(info, {{data + 5, "pattern 2, line 0: channel byte 0x89", false},
                       {data + 8, "pattern 2, line 70: line numbers end", false}});
    EXPECT_EQ(info.broken_left_out, 0u);
    // The effects are counted in every pattern that plays them.
    EXPECT_EQ(info.effect_uses[0xA], 30u);
}

// Of the rules played in a defined way, the first MaxListedRules by offset are kept, whichever
// pattern finds them first, and the rest only counted; a refusal is listed wherever it lies.
TEST(ModuleInfo, RulesPastTheCapAreCountedNotListed) {
    ModuleBuilder m;
    m.orders = {0, 1};
    // Every record has line number 64: a rule broken in each (never played).
    const std::vector<kovtest::Line> never_played(80, kovtest::Line{64, {Ev(0, 1, 4)}});
    m.patterns[0] = never_played;
    m.patterns[1] = never_played;
    // Pattern 0, walked first, plays the records laid out second, so the rules it finds lie after
    // those pattern 1 finds.
    const std::size_t data = m.TableOffset() + 64;
    m.forced_offsets[0] = static_cast<std::uint16_t>(data + 80 * 4);
    m.forced_offsets[1] = static_cast<std::uint16_t>(data);
    Bytes module = m.Build();
    const kov::ModuleInfo info = kov::DescribeModule(module);
    ASSERT_EQ(info.broken.size(), kov::MaxListedRules);
    EXPECT_EQ(info.broken_left_out, 160 - kov::MaxListedRules);
    for (std::size_t i = 0; i < info.broken.size(); ++i) {
        EXPECT_EQ(info.broken[i].offset, data + 4 * i);
    }
    EXPECT_NE(info.broken.front().what.find("pattern 1, line 64"), std::string::npos);
    EXPECT_NE(info.broken.back().what.find("pattern 0, line 64"), std::string::npos);

    // Cut inside the last record: the check refuses the module there, past every rule listed.
    module.pop_back();
    const kov::ModuleFault fault = *kov::CheckModule(module);
    const kov::ModuleInfo cut = kov::DescribeModule(module);
    ASSERT_EQ(cut.broken.size(), kov::MaxListedRules + 1);
    EXPECT_EQ(cut.broken.back().offset, fault.offset);
    EXPECT_TRUE(cut.broken.back().refused);
    EXPECT_TRUE(cut.Refused());
    EXPECT_EQ(cut.broken_left_out, 159 - kov::MaxListedRules);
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
