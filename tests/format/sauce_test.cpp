// SAUCE records: found at the end, fields read, the comment block and the EOF mark before them.
#include "format/sauce.h"

#include <gtest/gtest.h>

#include "tests/format/art_bytes.h"

namespace {

using arttest::Bytes;
using arttest::operator+;
using arttest::FromText;
using arttest::SauceBlock;
using arttest::SauceFields;

TEST(Sauce, AbsentLeavesTheWholeFileAsArt) {
    const Bytes art = FromText(std::string(300, 'x'));
    const kovdata::SauceSplit split = kovdata::SplitSauce(art);
    EXPECT_FALSE(split.sauce);
    EXPECT_EQ(split.art_end, art.size());
    EXPECT_FALSE(kovdata::SplitSauce(FromText("SAUCE00")).sauce);  // too short for a record
}

TEST(Sauce, FieldsAreReadAndTrimmed) {
    SauceFields f;
    f.title = "Harbour at Night";
    f.author = "someone";
    f.group = "a group";
    f.tinfo1 = 80;
    f.tinfo2 = 123;
    f.tflags = 0x01;
    const Bytes file = FromText("art") + Bytes{0x1A} + SauceBlock(f);
    const kovdata::SauceSplit split = kovdata::SplitSauce(file);
    ASSERT_TRUE(split.sauce);
    EXPECT_EQ(split.sauce->title, "Harbour at Night");
    EXPECT_EQ(split.sauce->author, "someone");
    EXPECT_EQ(split.sauce->group, "a group");
    EXPECT_EQ(split.sauce->date, "20240101");
    EXPECT_EQ(split.sauce->tinfo2, 123);
    EXPECT_EQ(split.sauce->Width(), 80);
    EXPECT_TRUE(split.sauce->IceColour());
    EXPECT_TRUE(split.sauce->comments.empty());
    EXPECT_EQ(split.art_end, 3u);  // the EOF mark is not art
}

TEST(Sauce, ZeroPaddedStringsAreTrimmedToo) {
    Bytes file = FromText("art") + SauceBlock({});
    const std::size_t title = file.size() - 128 + 7;
    std::fill(file.begin() + title, file.begin() + title + 35, 0);
    file[title] = 'T';
    const auto split = kovdata::SplitSauce(file);
    ASSERT_TRUE(split.sauce);
    EXPECT_EQ(split.sauce->title, "T");
    EXPECT_EQ(split.art_end, 3u);  // no EOF mark: the art ends at the record
}

TEST(Sauce, CommentBlockIsReadAndNotArt) {
    SauceFields f;
    f.comments = {"first line", "second line"};
    const Bytes art = FromText("ABC");
    const auto split = kovdata::SplitSauce(art + Bytes{0x1A} + SauceBlock(f));
    ASSERT_TRUE(split.sauce);
    EXPECT_EQ(split.sauce->comments, (std::vector<std::string>{"first line", "second line"}));
    EXPECT_EQ(split.art_end, 3u);
}

TEST(Sauce, CommentCountWithoutItsBlockMeansNoComments) {
    SauceFields f;
    f.comment_count = 2;  // but no COMNT block is written
    const Bytes art = FromText(std::string(200, 'x'));
    const auto split = kovdata::SplitSauce(art + Bytes{0x1A} + SauceBlock(f));
    ASSERT_TRUE(split.sauce);
    EXPECT_TRUE(split.sauce->comments.empty());
    EXPECT_EQ(split.art_end, 200u);
}

TEST(Sauce, WidthAndIceByDataType) {
    struct Case {
        uint8_t data_type, file_type;
        uint16_t tinfo1;
        uint8_t tflags;
        int width;
        bool ice;
    };
    const Case cases[] = {
        {1, 1, 80, 1, 80, true},    // ANSI: TInfo1
        {1, 0, 40, 0, 40, false},   // ASCII
        {1, 3, 640, 1, 0, true},    // RIP: TInfo1 is pixels, not columns
        {5, 40, 0, 1, 80, true},    // binary text: the file type is half the width
        {5, 80, 0, 0, 160, false},  //
        {6, 0, 80, 1, 80, false},   // XBin: its own header says non-blink, not TFlags
        {2, 0, 320, 1, 0, false},   // bitmap
    };
    for (const Case& c : cases) {
        SauceFields f;
        f.data_type = c.data_type;
        f.file_type = c.file_type;
        f.tinfo1 = c.tinfo1;
        f.tflags = c.tflags;
        const auto split = kovdata::SplitSauce(SauceBlock(f));
        ASSERT_TRUE(split.sauce);
        EXPECT_EQ(split.sauce->Width(), c.width) << "data type " << int{c.data_type};
        EXPECT_EQ(split.sauce->IceColour(), c.ice) << "data type " << int{c.data_type};
    }
}

}  // namespace
