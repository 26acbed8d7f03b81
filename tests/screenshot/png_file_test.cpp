// Writing pictures as PNG: what is read back is what was written, the file appears whole or not at
// all, and failures name the file.
#include "app/io/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/io/io_test_util.h"

namespace fs = std::filesystem;

namespace {

struct ReadBack {
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

ReadBack ReadPng(const fs::path& path) {
    ReadBack result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        result.error = image.message;
        return result;
    }
    // The file itself must be plain 8-bit RGB, not something libpng converts on the way in.
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    image.format = PNG_FORMAT_RGB;
    result.width = image.width;
    result.height = image.height;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
        result.error = image.message;
        return result;
    }
    result.ok = true;
    return result;
}

using kov::io::test::Contents;
using kov::io::test::Entries;

class PngFile : public kov::io::test::TempDir {
  protected:
    // 3 x 2 dots, every byte different, so that swapped channels, rows or columns show.
    const std::vector<uint8_t> picture = {
        0x01, 0x02, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23,
        0xF1, 0xF2, 0xF3, 0xE1, 0xE2, 0xE3, 0xD1, 0xD2, 0xD3,
    };
};

TEST_F(PngFile, ReadsBackAsTheSameRgbDots) {
    const fs::path path = dir / "shot.png";
    WritePngFile(path, 3, 2, picture);
    const ReadBack back = ReadPng(path);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.rgb, picture);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"shot.png"});
}

TEST_F(PngFile, ReplacesAnExistingFileWhole) {
    const fs::path path = dir / "shot.png";
    std::ofstream(path)
        << "an older file, longer than the new picture will be ........................"
           "..................................................................";
    WritePngFile(path, 3, 2, picture);
    const ReadBack back = ReadPng(path);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.rgb, picture);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"shot.png"});
}

// Every failure throws an error that names the file, leaves no temporary file behind and does not
// touch what was there before.
TEST_F(PngFile, FailuresNameTheFileAndLeaveNothingBehind) {
    fs::create_directory(dir / "a-directory");
    std::ofstream(dir / "kept.png") << "previous";
    struct Case {
        fs::path path;
        int width;
        int height;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "missing" / "shot.png", 3, 2, "No such file or directory"},
        {dir / "a-directory", 3, 2, "is a folder"},
        {dir / "kept.png", 3, 3, "does not match"},
        {dir / "kept.png", 3, 1, "does not match"},
        {dir / "kept.png", 0, 2, "does not match"},
        {dir / "kept.png", -3, -2, "does not match"},
    };
    for (const Case& c : cases) {
        try {
            WritePngFile(c.path, c.width, c.height, picture);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const PngFileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("'" + c.path.string() + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a-directory", "kept.png"})) << c.path;
    }
    EXPECT_EQ(Contents(dir / "kept.png"), "previous");
}

// A link at the file's name is replaced by the new file, not written through.
TEST_F(PngFile, ReplacesALinkRatherThanWritingThroughIt) {
    const fs::path target = dir / "elsewhere";
    std::ofstream(target) << "untouched";
    fs::create_symlink(target, dir / "shot.png");
    WritePngFile(dir / "shot.png", 3, 2, picture);
    EXPECT_EQ(Contents(target), "untouched");
    EXPECT_FALSE(fs::is_symlink(dir / "shot.png"));
    const ReadBack back = ReadPng(dir / "shot.png");
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.rgb, picture);
}

}  // namespace
