// The simulated OPL2's sound: writes stamped with machine time act from the sample they precede.
#include "platform/sim/opl2_audio.h"

#include <gtest/gtest.h>

namespace {

using sim::TicksPerOplSample;

// Channel 0's carrier alone, instant attack, held: a sine from the key on.
void KeyOnAt(sim::Opl2Audio& audio, sim::Ticks t) {
    const std::pair<std::uint8_t, std::uint8_t> setup[] = {{0x01, 0x20}, {0x40, 0x3F}, {0x23, 0x21},
                                                           {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x0F},
                                                           {0xA0, 0x44}};
    for (const auto& [r, v] : setup) audio.Write(0, r, v);
    audio.Write(t, 0xB0, 0x32);  // key on, block 4
}

TEST(Opl2Audio, AWriteActsFromTheFirstSampleAtOrAfterIt) {
    for (const sim::Ticks t :
         {100 * TicksPerOplSample, 100 * TicksPerOplSample + 1, 101 * TicksPerOplSample - 1}) {
        sim::Opl2Audio audio;
        KeyOnAt(audio, t);
        audio.RenderUntil(120 * TicksPerOplSample);
        const auto& s = audio.samples();
        ASSERT_EQ(s.size(), 120u);
        const std::size_t first = sim::Opl2Audio::FirstSampleAtOrAfter(t);
        for (std::size_t i = 0; i < first; ++i) ASSERT_EQ(s[i], 0) << "t " << t << " sample " << i;
        EXPECT_NE(s[first] | s[first + 1] | s[first + 2], 0) << "t " << t;
    }
}

TEST(Opl2Audio, RenderingInPiecesGivesTheSameSamples) {
    sim::Opl2Audio whole, pieces;
    KeyOnAt(whole, 5000);
    KeyOnAt(pieces, 5000);
    whole.RenderUntil(3000 * TicksPerOplSample);
    for (sim::Ticks t = 0; t <= 3000 * TicksPerOplSample; t += 777) pieces.RenderUntil(t);
    pieces.RenderUntil(3000 * TicksPerOplSample);
    EXPECT_EQ(whole.samples(), pieces.samples());
}

}  // namespace
