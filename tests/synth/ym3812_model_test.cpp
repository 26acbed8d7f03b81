// The model comparison: the block renderer (synth::Ym3812) must give exactly the samples of the
// readable model (ym3812_model.h) on every reference script and on random register streams. When
// they differ the test names the first differing sample; on a reference script it also says which
// of the two the reference render agrees with.
#include "ym3812_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "reference_renders.h"
#include "synth/opl_script.h"
#include "synth/ym3812.h"

namespace {

std::vector<std::int16_t> RenderWithModel(const synth::OplScript& script) {
    synth_model::Ym3812Model chip;
    std::vector<std::int16_t> out(script.length);
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < script.length; ++i) {
        for (; next < script.writes.size() && script.writes[next].sample == i; ++next)
            chip.Write(script.writes[next].reg, script.writes[next].value);
        out[i] = chip.Sample();
    }
    return out;
}

// The first sample where `a` and `b` differ, or -1.
long FirstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

// The write nearest before sample `at`, to start a search from.
std::string LastWriteBefore(const synth::OplScript& script, long at) {
    const synth::ScriptWrite* last = nullptr;
    for (const auto& w : script.writes)
        if (w.sample <= at) last = &w;
    if (!last) return "no write before it";
    char text[64];
    std::snprintf(text, sizeof text, "last write before it: sample %u, %02X = %02X", last->sample,
                  last->reg, last->value);
    return text;
}

TEST(Ym3812Model, BlockRendererEqualsTheModelOnTheReferenceScripts) {
    for (const auto& path : synth_test::ReferenceScripts()) {
        SCOPED_TRACE(path.filename().string());
        const synth::OplScript script = synth_test::LoadReferenceScript(path);
        const auto reference = synth_test::LoadReferenceRender(path);
        const auto model = RenderWithModel(script);
        const auto block = synth::RenderOplScript(script);
        const long at = FirstDifference(block, model);
        if (at < 0) continue;
        const auto sample = static_cast<std::size_t>(at);
        const char* right = sample >= reference.size()           ? "neither (past its end)"
                            : reference[sample] == model[sample] ? "the model"
                            : reference[sample] == block[sample] ? "the block renderer"
                                                                 : "neither";
        ADD_FAILURE() << "first difference at sample " << at << ": block renderer "
                      << (sample < block.size() ? block[sample] : 0) << ", model "
                      << (sample < model.size() ? model[sample] : 0) << "; the reference render "
                      << "agrees with " << right << " (" << LastWriteBefore(script, at) << ")";
    }
}

// Random writes to every register at random times: mostly to the key registers and the sound
// registers (0x20-0xFF), some to the waveform and note selects (0x01, 0x08), some anywhere; several
// at once, a few samples apart, or after a long wait. A quarter of the values are 0x00 or 0xFF, the
// edges where quirks live (an F-number of 0x3FF, the highest block, every rate at 15). Rhythm mode
// is held off, held on, or switched by every write to 0xBD, which come more often then.
enum class Rhythm { Off, On, Switching };

synth::OplScript RandomStream(std::uint32_t seed, Rhythm rhythm, std::uint32_t seconds) {
    std::mt19937 random(seed);
    auto below = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    synth::OplScript s;
    s.rate = synth::NativeRateHz;
    s.length = seconds * synth::NativeRateHz;
    std::uint32_t at = 0;
    if (rhythm == Rhythm::On) s.writes.push_back({0, 0xBD, 0x20});
    std::uint32_t rhythm_bit = 0;  // switched by every write to 0xBD
    const std::uint32_t rhythm_share = rhythm == Rhythm::Switching ? 2 : 10;
    for (;;) {
        const std::uint32_t wait = below(100);
        if (wait < 35) {
            // with the write before
        } else if (wait < 80) {
            at += 1 + below(32);
        } else if (wait < 97) {
            at += 33 + below(1000);
        } else {
            at += 1033 + below(8000);
        }
        if (at >= s.length) break;
        const std::uint32_t which = below(4);
        std::uint32_t reg = 0x20 + below(0xE0);
        if (which == 0) reg = below(rhythm_share) == 0 ? 0xBD : 0xB0 + below(9);
        if (which == 3) reg = below(2) == 0 ? below(256) : below(2) == 0 ? 0x01 : 0x08;
        const std::uint32_t edge = below(20);
        std::uint32_t value = edge < 3 ? 0xFF : edge < 5 ? 0x00 : below(256);
        if (reg == 0xBD && rhythm == Rhythm::Off) value &= ~0x20u;
        if (reg == 0xBD && rhythm == Rhythm::On) value |= 0x20u;
        if (reg == 0xBD && rhythm == Rhythm::Switching)
            value = (value & ~0x20u) | (rhythm_bit ^= 0x20u);
        s.writes.push_back({at, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
    }
    return s;
}

// Channels 7 and 8 as loud feedback voices while rhythm mode goes on and off every few samples:
// the drums take over their operators and hand them back, modulator history and all.
synth::OplScript DrumHandover() {
    synth::OplScript s;
    s.rate = synth::NativeRateHz;
    s.length = synth::NativeRateHz / 2;
    for (const int op : {0x11, 0x14, 0x12, 0x15}) {
        s.writes.push_back({0, static_cast<std::uint8_t>(0x20 + op), 0x21});
        s.writes.push_back({0, static_cast<std::uint8_t>(0x60 + op), 0xF0});
        s.writes.push_back({0, static_cast<std::uint8_t>(0x80 + op), 0x0F});
    }
    for (const int ch : {7, 8}) {
        s.writes.push_back({0, static_cast<std::uint8_t>(0xC0 + ch), 0x0E});  // feedback 7, FM
        s.writes.push_back({0, static_cast<std::uint8_t>(0xA0 + ch), 0x44});
        s.writes.push_back({0, static_cast<std::uint8_t>(0xB0 + ch), 0x36});
    }
    for (std::uint32_t k = 0, at = 1; at < s.length; ++k, at += 1 + k % 13)
        s.writes.push_back({at, 0xBD, static_cast<std::uint8_t>(k % 2 ? 0x3F : 0x00)});
    return s;
}

TEST(Ym3812Model, BlockRendererEqualsTheModelOnRandomRegisterStreams) {
    const struct {
        const char* name;
        synth::OplScript script;
    } cases[] = {{"seed 1, rhythm off", RandomStream(1, Rhythm::Off, 4)},
                 {"seed 2, rhythm off", RandomStream(2, Rhythm::Off, 4)},
                 {"seed 3, rhythm on", RandomStream(3, Rhythm::On, 4)},
                 {"seed 4, rhythm on", RandomStream(4, Rhythm::On, 4)},
                 {"seed 5, rhythm switching", RandomStream(5, Rhythm::Switching, 4)},
                 {"seed 6, rhythm switching", RandomStream(6, Rhythm::Switching, 4)},
                 {"drum handover", DrumHandover()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = RenderWithModel(c.script);
        const auto block = synth::RenderOplScript(c.script);
        // The stream must sound most of the time, or the comparison would say little.
        std::size_t sounding = 0;
        for (const std::int16_t x : model) sounding += x != 0;
        EXPECT_GT(sounding, model.size() / 2);
        const long at = FirstDifference(block, model);
        if (at >= 0) {
            const auto sample = static_cast<std::size_t>(at);
            ADD_FAILURE() << "first difference at sample " << at << ": block renderer "
                          << block[sample] << ", model " << model[sample] << " ("
                          << LastWriteBefore(c.script, at) << ")";
        }
    }
}

}  // namespace
