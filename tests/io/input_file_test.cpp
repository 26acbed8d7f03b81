// The bounded reader: only regular files, never more than the limit, and every refusal names the
// file and the reason.
#include "app/io/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "io_test_util.h"

namespace kov::io::test {
namespace {

constexpr InputLimit Ten{10, "the most this test allows"};

using InputFileTest = TempDir;

TEST_F(InputFileTest, ReadsAFileUpToItsLimit) {
    const struct {
        std::string contents;
    } cases[] = {{""}, {"abc"}, {"0123456789"}, {std::string("a\0b\xff", 4)}};
    for (const auto& c : cases) {
        Put(dir / "in", c.contents);
        EXPECT_EQ(ReadInputFile((dir / "in").string(), Ten), c.contents);
    }
    // Through a link to a file, too.
    fs::create_symlink(dir / "in", dir / "link");
    EXPECT_EQ(ReadInputFile((dir / "link").string(), Ten), cases[3].contents);
}

// A limit well above the stdio and first-guess buffer sizes: the whole file, byte for byte.
TEST_F(InputFileTest, ReadsLargeFilesWhole) {
    std::string big;
    for (int i = 0; i < 300000; ++i) big += static_cast<char>(i * 7);
    Put(dir / "big", big);
    EXPECT_EQ(ReadInputFile((dir / "big").string(), {big.size(), "-"}), big);
}

TEST_F(InputFileTest, RefusesWhatItCannotOrMustNotRead) {
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    Put(dir / "eleven", "01234567890");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {(dir / "folder").string(), "is a folder, not a file"},
        {(dir / "fifo").string(), "is a pipe, not a file"},
        {"/dev/zero", "is a character device, not a file"},
        {(dir / "eleven").string(), "larger than 10 bytes, the most this test allows"},
        {(dir / "missing").string(), "cannot open for reading: No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            ReadInputFile(c.path, Ten);
            ADD_FAILURE() << "read " << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.path + ": " + c.message);
        }
    }
}

TEST(GroupedDecimal, PutsCommasBetweenThousands) {
    const struct {
        std::size_t n;
        const char* text;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {65536, "65,536"}, {1048576, "1,048,576"}};
    for (const auto& c : cases) EXPECT_EQ(GroupedDecimal(c.n), c.text);
}

}  // namespace
}  // namespace kov::io::test
