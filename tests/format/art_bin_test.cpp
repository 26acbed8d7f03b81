// .BIN: 160-byte rows of character/attribute pairs; the width from SAUCE when there is one.
#include "format/art_bin.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/format/art_bytes.h"

namespace {

using arttest::Bytes;
using arttest::operator+;
using arttest::Cell;
using arttest::CellAt;
using arttest::SauceBlock;
using arttest::SauceFields;

// `rows` rows whose cell (r, c) is character 'A' + r on attribute c.
Bytes Rows(int rows) {
    Bytes b;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 80; ++c) {
            b.push_back(static_cast<uint8_t>('A' + r));
            b.push_back(static_cast<uint8_t>(c));
        }
    }
    return b;
}

SauceFields BinarySauce(int width) {
    SauceFields f;
    f.data_type = 5;
    f.file_type = static_cast<uint8_t>(width / 2);
    f.tinfo1 = 0;
    return f;
}

std::string Refusal(const Bytes& file) {
    try {
        kovdata::ImportBin(file);
    } catch (const kovdata::ArtError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(Bin, RowsOfEightyCells) {
    const auto p = kovdata::ImportBin(Rows(3));
    EXPECT_EQ(p.rows, 3);
    EXPECT_EQ(CellAt(p, 0, 0), (Cell{'A', 0}));
    EXPECT_EQ(CellAt(p, 2, 79), (Cell{'C', 79}));
    EXPECT_FALSE(p.ice);
}

TEST(Bin, WidthOtherThanEightyIsRefused) {
    // Without SAUCE: the length must be whole rows.
    Bytes odd = Rows(2);
    odd.resize(odd.size() - 10);
    EXPECT_NE(Refusal(odd).find("310 bytes are not whole rows of 160"), std::string::npos)
        << Refusal(odd);
    // SAUCE saying another width.
    const std::string wide = Refusal(Rows(2) + Bytes{0x1A} + SauceBlock(BinarySauce(160)));
    EXPECT_NE(wide.find("160 columns"), std::string::npos) << wide;
}

TEST(Bin, SauceSayingEightyAcceptsARowCutShort) {
    Bytes cut = Rows(2);
    cut.resize(cut.size() - 10);
    SauceFields f = BinarySauce(80);
    f.tflags = 0x01;
    const auto p = kovdata::ImportBin(cut + Bytes{0x1A} + SauceBlock(f));
    EXPECT_EQ(p.rows, 2);
    EXPECT_EQ(CellAt(p, 1, 74), (Cell{'B', 74}));
    EXPECT_EQ(CellAt(p, 1, 75), (Cell{0, 0}));  // completed with black
    EXPECT_TRUE(p.ice);
    ASSERT_TRUE(p.sauce);
}

TEST(Bin, EofMarkAfterWholeRowsIsNotACell) {
    const auto p = kovdata::ImportBin(Rows(2) + Bytes{0x1A});
    EXPECT_EQ(p.rows, 2);
    EXPECT_EQ(CellAt(p, 1, 79), (Cell{'B', 79}));
}

}  // namespace
