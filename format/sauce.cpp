/*
 * Reads the SAUCE record from the last 128 bytes of a file and finds where the art itself ends.
 * SplitSauce checks for the "SAUCE" id at the record's start and copies its fields with Field and
 * Word. It then looks back for a "COMNT" block of the recorded line count, and finally drops one
 * 0x1A just before the comment block or the record. Width and IceColour then read meaning from the
 * copied type fields.
 */
#include "format/sauce.h"

#include <string_view>

namespace kovdata {
namespace {

// The version after the id is "00" in every file written so far; it is not checked, so that a
// later version still shows its art.
constexpr std::string_view SauceId = "SAUCE";
constexpr std::string_view CommentId = "COMNT";
constexpr uint8_t EofMark = 0x1A;

// Character-data file types whose TInfo1 is a width: ASCII, ANSI, ANSIMation, PCBoard, Avatar and
// TundraDraw (not RIP, HTML or source).
constexpr bool CharacterTypeHasWidth(uint8_t file_type) {
    return file_type <= 2 || file_type == 4 || file_type == 5 || file_type == 8;
}

bool Matches(std::span<const uint8_t> bytes, std::size_t at, std::string_view id) {
    // An id that would run past the end of the buffer counts as no match, so a short buffer is
    // never read out of range.
    if (at + id.size() > bytes.size()) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (bytes[at + i] != static_cast<uint8_t>(id[i])) return false;
    }
    return true;
}

// The caller keeps at + size within bytes. Only trailing spaces and zero bytes are cut; leading
// and inner ones stay.
std::string Field(std::span<const uint8_t> bytes, std::size_t at, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), size);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

uint16_t Word(std::span<const uint8_t> bytes, std::size_t at) {
    // Low byte first: the bytes 0x50 0x00 give 80.
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

int Sauce::Width() const {
    if (data_type == SauceDataCharacter && CharacterTypeHasWidth(file_type)) return tinfo1;
    // Binary text keeps half its width in the file type, so a file type of 80 gives 160 columns.
    if (data_type == SauceDataBinaryText) return file_type * 2;
    if (data_type == SauceDataXBin) return tinfo1;
    return 0;
}

bool Sauce::IceColour() const {
    return (data_type == SauceDataCharacter || data_type == SauceDataBinaryText) &&
           (tflags & 0x01) != 0;
}

SauceSplit SplitSauce(std::span<const uint8_t> bytes) {
    SauceSplit split;
    split.art_end = bytes.size();
    if (bytes.size() < SauceRecordBytes) return split;
    // For a 1,000-byte file the record starts at 872.
    const std::size_t record = bytes.size() - SauceRecordBytes;
    if (!Matches(bytes, record, SauceId)) return split;

    Sauce sauce;
    sauce.title = Field(bytes, record + 7, 35);
    sauce.author = Field(bytes, record + 42, 20);
    sauce.group = Field(bytes, record + 62, 20);
    sauce.date = Field(bytes, record + 82, 8);
    sauce.data_type = bytes[record + 94];
    sauce.file_type = bytes[record + 95];
    sauce.tinfo1 = Word(bytes, record + 96);
    sauce.tinfo2 = Word(bytes, record + 98);
    sauce.tflags = bytes[record + 105];

    std::size_t art_end = record;
    const std::size_t lines = bytes[record + 104];
    const std::size_t block = CommentId.size() + lines * SauceCommentLineBytes;
    // block <= record keeps record - block from wrapping below zero. With 2 lines the block is 5 +
    // 128 = 133 bytes, and the art ends 133 bytes before the record.
    if (lines > 0 && block <= record && Matches(bytes, record - block, CommentId)) {
        art_end = record - block;
        for (std::size_t i = 0; i < lines; ++i) {
            const std::size_t at = art_end + CommentId.size() + i * SauceCommentLineBytes;
            sauce.comments.push_back(Field(bytes, at, SauceCommentLineBytes));
        }
    }
    // Only one EOF mark is dropped. The art_end > 0 test keeps an empty art part from being read
    // before its start.
    if (art_end > 0 && bytes[art_end - 1] == EofMark) --art_end;
    split.sauce = std::move(sauce);
    split.art_end = art_end;
    return split;
}

}  // namespace kovdata
