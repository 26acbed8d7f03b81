// Register scripts read from files: the bounded reader in front of the synthesizer's parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands/opl_script_file.h"

namespace kovtest {
namespace {

using synth::ScriptError;

// The message is the path, a fixed phrase and the system's text for the open error; reaching
// ADD_FAILURE means nothing was thrown.
TEST(OplScript, LoadReportsAMissingFile) {
    try {
        kov::LoadOplScript("/nonexistent/dir/song.txt");
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(), "/nonexistent/dir/song.txt: cannot open for reading: No such file or directory");
    }
}

// The random seed in the name keeps runs with different seeds from sharing one file. The inner
// braces close the stream so the text is flushed before loading. The file is removed before the
// asserts so a failing assert cannot leave it behind. The script's one write line is sample 3,
// register 0xA0.
TEST(OplScript, LoadReadsAFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("opl_script_test_" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    { std::ofstream(path) << "rate 49716\nlength 5\n3 a0 44\n"; }
    const auto s = kov::LoadOplScript(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(s.writes.size(), 1u);
    EXPECT_EQ(s.writes[0].sample, 3u);
    EXPECT_EQ(s.writes[0].reg, 0xA0);
}

}  // namespace
}  // namespace kovtest
