// SAUCE: the record that art editors append to a file to say what it holds.
//
// The end of a file that carries one:
//
//   art bytes ... | 0x1A | "COMNT" + n x 64-byte lines | 128-byte SAUCE record
//                   EOF    comment block (when n > 0)
//
// The EOF mark (DOS's Ctrl-Z) makes TYPE stop before the record; writers put it there, but it is
// optional. The record, little-endian, strings padded with spaces (some writers pad with 0):
//
//   0    5  "SAUCE"            90   4  file size (of the art; unreliable in practice, unused here)
//   5    2  version "00"       94   1  data type: 1 character, 5 binary text, 6 XBin, ...
//   7   35  title              95   1  file type: for character data 0 ASCII, 1 ANSI, ...;
//   42  20  author                     for binary text the width in columns / 2
//   62  20  group              96   2  TInfo1: width in columns (character data, XBin)
//   82   8  date CCYYMMDD      98   2  TInfo2: number of lines
//                              100  4  TInfo3, TInfo4
//                              104  1  number of comment lines
//                              105  1  TFlags: bit 0 non-blink (iCE colour): attribute bit 7
//                                      selects a bright background instead of blink;
//                                      bits 1-2 letter spacing, bits 3-4 aspect ratio
//                              106 22  TInfoS: font name
#ifndef KOV_FORMAT_SAUCE_H
#define KOV_FORMAT_SAUCE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kovdata {

inline constexpr std::size_t SauceRecordBytes = 128;
inline constexpr std::size_t SauceCommentLineBytes = 64;

inline constexpr uint8_t SauceDataCharacter = 1;
inline constexpr uint8_t SauceDataBinaryText = 5;
inline constexpr uint8_t SauceDataXBin = 6;

struct Sauce {
    std::string title;  // trailing spaces and zero bytes removed
    std::string author;
    std::string group;
    std::string date;  // CCYYMMDD as written
    uint8_t data_type = 0;
    uint8_t file_type = 0;
    uint16_t tinfo1 = 0;
    uint16_t tinfo2 = 0;
    uint8_t tflags = 0;
    std::vector<std::string> comments;  // one per 64-byte line, trailing padding removed

    // The width in columns the record gives, or 0 when it gives none: TInfo1 for character data
    // of the types that have a width and for XBin, the file type x 2 for binary text.
    int Width() const;
    // TFlags bit 0, for the data types that have it (character and binary text).
    bool IceColour() const;
};

struct SauceSplit {
    std::optional<Sauce> sauce;
    // The art's bytes: the file up to the comment block or the record, without the EOF mark
    // just before them. The whole file when there is no record.
    std::size_t art_end = 0;
};

// Finds the record at the end of `bytes`. A comment count whose "COMNT" block is not where it
// would be is taken as no comments (the art then ends at the record): writers have been seen to
// get the count wrong, and the record's other fields stay good.
SauceSplit SplitSauce(std::span<const uint8_t> bytes);

}  // namespace kovdata

#endif
