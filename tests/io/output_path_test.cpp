// The check of an output before any work: an input by any of its names is refused, a folder is
// refused, and the extension must name the type written, in any case.
#include "app/io/output_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "io_test_util.h"

namespace kov::io::test {
namespace {

using OutputPathTest = TempDir;

const OutputType Png{"a PNG picture", {".png"}, "standard output"};
const OutputType Sound{"a WAV or FLAC sound file", {".wav", ".flac"}, "WAV on standard output"};

// The message CheckOutput refuses `path` with, or nullopt when it passes.
std::optional<std::string> Refusal(const std::string& path, const OutputType& type,
                                   const std::vector<std::string>& inputs) {
    try {
        CheckOutput(path, type, inputs);
        return std::nullopt;
    } catch (const Error& e) {
        return std::string(e.what());
    }
}

TEST_F(OutputPathTest, RefusesAnInputByAnyOfItsNames) {
    const std::string input = (dir / "in.png").string();
    Put(input, "picture");
    Put(dir / "other.png", "another");
    ASSERT_EQ(link(input.c_str(), (dir / "hard.png").c_str()), 0);
    ASSERT_EQ(symlink("in.png", (dir / "soft.png").c_str()), 0);
    ASSERT_EQ(symlink("missing.png", (dir / "dangling.png").c_str()), 0);
    struct Case {
        std::string output;
        const char* refusal;  // nullptr: passes
    } const cases[] = {
        {input, "it is the input; writing it would replace what is read"},
        {(dir / "hard.png").string(), "it is the input '"},
        {(dir / "soft.png").string(), "it is the input '"},
        {(dir / "." / "in.png").string(), "it is the input '"},
        {(dir / "other.png").string(), nullptr},     // another file
        {(dir / "new.png").string(), nullptr},       // not there yet: never an input
        {(dir / "dangling.png").string(), nullptr},  // a link to nothing is no input
        {"-", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> got = Refusal(c.output, Png, {"", input});
        if (c.refusal == nullptr) {
            EXPECT_EQ(got, std::nullopt) << c.output;
        } else {
            ASSERT_TRUE(got.has_value()) << c.output;
            EXPECT_NE(got->find("cannot write '" + c.output + "': " + c.refusal), std::string::npos)
                << *got;
        }
    }
    EXPECT_EQ(Contents(input), "picture");
}

TEST_F(OutputPathTest, RefusesAFolderAndAnotherType) {
    fs::create_directory(dir / "shots.png");
    struct Case {
        std::string output;
        const OutputType* type;
        const char* refusal;  // nullptr: passes
    } const cases[] = {
        {(dir / "shots.png").string(), &Png, "is a folder"},
        {(dir / "new").string() + "/", &Png, "is a folder"},
        {"x.jpg", &Png,
         "the name says .jpg, but what is written is a PNG picture: name it .png, "
         "or - for standard output"},
        {"x.png.jpg", &Png, "the name says .jpg"},
        {"x", &Png, "the name has no extension"},
        {".png", &Png, "the name has no extension"},  // a hidden file named "png"
        {"song.mp3", &Sound, "name it .wav or .flac, or - for WAV on standard output"},
        {"X.PNG", &Png, nullptr},
        {"dir.d/x.png", &Png, nullptr},
        {"song.FlAc", &Sound, nullptr},
        {"-", &Sound, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> got = Refusal(c.output, *c.type, {});
        if (c.refusal == nullptr) {
            EXPECT_EQ(got, std::nullopt) << c.output;
        } else {
            ASSERT_TRUE(got.has_value()) << c.output;
            EXPECT_NE(got->find(c.refusal), std::string::npos) << *got;
        }
    }
}

}  // namespace
}  // namespace kov::io::test
