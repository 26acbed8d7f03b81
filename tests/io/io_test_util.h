// A fresh folder per test, and small helpers to look into it.
#ifndef KOV_TESTS_IO_IO_TEST_UTIL_H
#define KOV_TESTS_IO_IO_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov::io::test {

namespace fs = std::filesystem;

inline std::string Contents(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Put(const fs::path& path, const std::string& text) {
    // The unnamed stream truncates or creates the file and closes at the end of the statement, so
    // the bytes are on disk before the next line.
    std::ofstream(path, std::ios::binary) << text;
}

// Every name in the folder, dot files included, sorted.
inline std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted, so the result compares with expected lists whatever order the folder yields.
    std::sort(names.begin(), names.end());
    return names;
}

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kov-io-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it created. A
        // failed ASSERT here stops the test before it uses dir.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // Removes everything a test left, links and fifos included.
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

}  // namespace kov::io::test

#endif
