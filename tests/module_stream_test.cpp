// The module's sound streamed block by block: the same samples as a whole render, resampled on
// the way with the same result as a one-shot resample.
#include "app/session/module_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/io/audio_file.h"
#include "app/io/stream_resampler.h"
#include "app/session/module_memory.h"
#include "app/session/module_render.h"
#include "fixture_file.h"

namespace kovtest {
namespace {

std::vector<std::uint8_t> DemoMemory() {
    const std::vector<std::uint8_t> bytes = FixtureBytes("demo.kov");
    EXPECT_FALSE(bytes.empty());
    return kov::ModuleMemory(bytes);
}

// Plays the stream to its end in blocks of the given lengths, taken in turn.
std::vector<std::int16_t> Stream(kov::ModuleStream& stream, const std::vector<double>& blocks) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; !stream.ended(); ++i) {
        const double seconds = blocks[i % blocks.size()];
        const std::size_t before = out.size();
        stream.Play(seconds, out);
        // A block is never longer than asked (the sound device's latency depends on it).
        EXPECT_LE(out.size() - before, seconds * kov::ChipRateHz + 1) << "block " << i;
    }
    return out;
}

struct StreamCase {
    const char* name;
    double seconds;  // 0: one pass
    std::vector<double> blocks;
};

// Block ends fall between the player's ticks, on them (20 ms), and far apart; a block may hold
// no chip sample at all (a few microseconds).
TEST(ModuleStream, BlockByBlockGivesTheSamplesOfAWholeRender) {
    const auto memory = DemoMemory();
    const StreamCase cases[] = {
        {"short blocks, 3 s", 3, {0.013}},
        {"tick-long blocks, 3 s", 3, {0.02}},
        {"mixed blocks, 3 s", 3, {0.000003, 0.5, 0.037, 0.0001}},
        {"one pass", 0, {0.04, 0.011}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        kov::RenderRequest request;
        request.seconds = c.seconds;
        const kov::ModuleSound whole = kov::RenderModule(memory.data(), request);
        ASSERT_EQ(whole.status, kov::ModuleStarted);

        kov::StreamOptions options;
        options.seconds = c.seconds;
        kov::ModuleStream stream(memory.data(), options);
        ASSERT_EQ(stream.status(), kov::ModuleStarted);
        const std::vector<std::int16_t> streamed = Stream(stream, c.blocks);
        EXPECT_NEAR(stream.seconds(), whole.seconds, 1e-9);
        ASSERT_EQ(streamed.size(), whole.samples.size());
        EXPECT_TRUE(streamed == whole.samples);
    }
}

// With loop the song goes on past the end of its pass, the first pass sounding as it does alone.
TEST(ModuleStream, LoopPlaysOnPastOnePass) {
    const auto memory = DemoMemory();
    const kov::ModuleSound pass = kov::RenderModule(memory.data(), {});
    ASSERT_EQ(pass.status, kov::ModuleStarted);
    ASSERT_FALSE(pass.pass_cut);

    kov::StreamOptions options;
    options.loop = true;
    kov::ModuleStream stream(memory.data(), options);
    std::vector<std::int16_t> out;
    while (stream.seconds() < pass.seconds + 2 && !stream.ended()) stream.Play(0.25, out);
    EXPECT_FALSE(stream.ended());
    ASSERT_GT(out.size(), pass.samples.size());
    EXPECT_TRUE(std::equal(pass.samples.begin(), pass.samples.end(), out.begin()));
    // The second pass is not silence.
    EXPECT_TRUE(std::any_of(out.begin() + static_cast<std::ptrdiff_t>(pass.samples.size()),
                            out.end(), [](std::int16_t s) { return s != 0; }));
}

TEST(ModuleStream, ARefusedModuleEndsAtOnce) {
    const auto memory = kov::ModuleMemory(std::vector<std::uint8_t>{'N', 'O', 'T', 'K', 'O', 'V'});
    kov::ModuleStream stream(memory.data(), {});
    EXPECT_NE(stream.status(), kov::ModuleStarted);
    EXPECT_TRUE(stream.ended());
    std::vector<std::int16_t> out;
    stream.Play(1, out);
    EXPECT_TRUE(out.empty());
}

// Resampled block by block (blocks as a live run takes them), the sound is the whole song's
// Resample (as render makes it, in blocks of its own), to within a step of the 16-bit samples.
TEST(ModuleStream, StreamingResampleMatchesTheWholeSongs) {
    const auto memory = DemoMemory();
    kov::RenderRequest request;
    request.seconds = 2;
    const kov::ModuleSound whole = kov::RenderModule(memory.data(), request);
    ASSERT_EQ(whole.status, kov::ModuleStarted);
    for (const int rate : {48000, 44100, 22050}) {
        SCOPED_TRACE(rate);
        const std::vector<std::int16_t> once = kov::Resample(whole.samples, kov::ChipRateHz, rate);

        kov::StreamOptions options;
        options.seconds = 2;
        kov::ModuleStream stream(memory.data(), options);
        kov::StreamResampler resampler(kov::ChipRateHz, rate);
        std::vector<std::int16_t> streamed;
        while (!stream.ended()) {
            std::vector<std::int16_t> block;
            stream.Play(0.01, block);
            resampler.Process(block, streamed);
        }
        resampler.Finish(streamed);
        ASSERT_EQ(streamed.size(), once.size());
        int worst = 0;
        for (std::size_t i = 0; i < once.size(); ++i) {
            worst = std::max(worst, std::abs(int{streamed[i]} - int{once[i]}));
        }
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
}  // namespace kovtest
