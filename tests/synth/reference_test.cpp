// Every register script in the reference folder (tests/opl-ref), rendered here and compared with
// the reference render made from it. Prints one line per script: sample-exact or not, the largest
// difference, and the signal-to-noise ratio of the difference. The target, and the threshold,
// is sample-exact output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "reference_renders.h"
#include "synth/opl_script.h"

namespace {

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
    const auto scripts = synth_test::ReferenceScripts();
    std::printf("%-28s %-6s %9s %8s %10s\n", "script", "exact", "differing", "max diff", "SNR dB");
    int exact = 0;
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        const auto parsed = synth_test::LoadReferenceScript(script);
        const auto ours = synth::RenderOplScript(parsed);
        const auto ref = synth_test::LoadReferenceRender(script);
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
