// Every register script in the reference folder (tests/opl-ref), rendered here and compared with
// the reference render made from it. Prints one line per script: sample-exact or not, the largest
// difference, and the signal-to-noise ratio of the difference. The target, and the threshold,
// is sample-exact output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "synth/opl_script.h"

namespace {

namespace fs = std::filesystem;

const fs::path RefDir = KOV_OPL_REF_DIR;

std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads a 44-byte-header mono 16-bit PCM WAV at the native rate.
std::vector<std::int16_t> ReadWav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return {};
    const unsigned char* h = bytes.data();
    EXPECT_EQ(std::string(h, h + 4), "RIFF") << path;
    EXPECT_EQ(std::string(h + 8, h + 16), "WAVEfmt ") << path;
    EXPECT_EQ(Le16(h + 20), 1) << path << ": not PCM";
    EXPECT_EQ(Le16(h + 22), 1) << path << ": not mono";
    EXPECT_EQ(Le32(h + 24), 49716u) << path << ": rate";
    EXPECT_EQ(Le16(h + 34), 16) << path << ": bits per sample";
    EXPECT_EQ(std::string(h + 36, h + 40), "data") << path;
    const std::uint32_t size = std::min<std::uint32_t>(Le32(h + 40), bytes.size() - 44);
    std::vector<std::int16_t> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(Le16(h + 44 + 2 * i));
    return samples;
}

struct Comparison {
    bool exact;
    std::size_t differing;
    int max_diff;
    double snr_db;  // infinite when exact
};

Comparison Compare(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& ref) {
    Comparison c{true, 0, 0, INFINITY};
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const int d = (i < ours.size() ? ours[i] : 0) - ref[i];
        signal += double(ref[i]) * ref[i];
        noise += double(d) * d;
        if (d != 0) {
            c.exact = false;
            ++c.differing;
            c.max_diff = std::max(c.max_diff, std::abs(d));
        }
    }
    if (ours.size() != ref.size()) c.exact = false;
    if (noise > 0) c.snr_db = 10 * std::log10(signal / noise);
    return c;
}

TEST(ReferenceRenders, EveryScriptIsSampleExact) {
    ASSERT_TRUE(fs::is_directory(RefDir)) << RefDir << " is missing";
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(RefDir))
        if (e.path().extension() == ".txt") scripts.push_back(e.path());
    std::sort(scripts.begin(), scripts.end());
    ASSERT_FALSE(scripts.empty()) << "no scripts in " << RefDir;

    std::printf("%-28s %-6s %9s %8s %10s\n", "script", "exact", "differing", "max diff", "SNR dB");
    int exact = 0;
    for (const fs::path& script : scripts) {
        fs::path wav = script;
        wav.replace_extension(".ymfm.wav");
        SCOPED_TRACE(script.filename().string());
        ASSERT_TRUE(fs::exists(wav)) << wav << " is missing";
        std::ifstream in(script, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        const auto parsed = synth::ParseOplScript(text, script.string());
        const auto ours = synth::RenderOplScript(parsed);
        const auto ref = ReadWav(wav);
        ASSERT_EQ(ref.size(), parsed.length) << "reference length differs from the script's";
        const Comparison c = Compare(ours, ref);
        std::printf("%-28s %-6s %9zu %8d %10.1f\n", script.stem().string().c_str(),
                    c.exact ? "yes" : "no", c.differing, c.max_diff, c.snr_db);
        exact += c.exact;
        EXPECT_TRUE(c.exact) << c.differing << " samples differ, largest by " << c.max_diff
                             << ", SNR " << c.snr_db << " dB";
    }
    std::printf("%d of %zu scripts sample-exact\n", exact, scripts.size());
}

}  // namespace
