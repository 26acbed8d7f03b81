// Hand-made art files for the importer tests: bytes from text, and SAUCE records.
#ifndef KOV_TESTS_FORMAT_ART_BYTES_H
#define KOV_TESTS_FORMAT_ART_BYTES_H

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "format/art_picture.h"

namespace arttest {

using Bytes = std::vector<uint8_t>;

inline Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SauceFields {
    std::string title;
    std::string author;
    std::string group;
    uint8_t data_type = 1;  // character
    uint8_t file_type = 1;  // ANSI
    uint16_t tinfo1 = 80;
    uint16_t tinfo2 = 0;
    uint8_t tflags = 0;
    std::vector<std::string> comments;
    // The comment count written in the record; -1: the number of comments.
    int comment_count = -1;
};

inline void PutText(Bytes& b, std::size_t at, const std::string& s, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) b[at + i] = i < s.size() ? s[i] : ' ';
}

// The comment block (when there are comments) and the 128-byte record, without the EOF mark.
inline Bytes SauceBlock(const SauceFields& f) {
    Bytes block;
    if (!f.comments.empty()) {
        block = FromText("COMNT");
        for (const std::string& line : f.comments) {
            Bytes l(64);
            PutText(l, 0, line, 64);
            block = block + l;
        }
    }
    Bytes r(128, 0);
    PutText(r, 0, "SAUCE00", 7);
    PutText(r, 7, f.title, 35);
    PutText(r, 42, f.author, 20);
    PutText(r, 62, f.group, 20);
    PutText(r, 82, "20240101", 8);
    r[94] = f.data_type;
    r[95] = f.file_type;
    r[96] = static_cast<uint8_t>(f.tinfo1);
    r[97] = static_cast<uint8_t>(f.tinfo1 >> 8);
    r[98] = static_cast<uint8_t>(f.tinfo2);
    r[99] = static_cast<uint8_t>(f.tinfo2 >> 8);
    r[104] = static_cast<uint8_t>(f.comment_count >= 0 ? f.comment_count : f.comments.size());
    r[105] = f.tflags;
    return block + r;
}

// The character and attribute of a cell.
struct Cell {
    uint8_t ch;
    uint8_t attribute;
    bool operator==(const Cell&) const = default;
};

inline Cell CellAt(const kovdata::ArtPicture& p, int row, int column) {
    const std::size_t i = static_cast<std::size_t>(row) * kovdata::ArtRowBytes + column * 2;
    return {p.cells.at(i), p.cells.at(i + 1)};
}

inline std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "'" << static_cast<char>(c.ch) << "' (0x" << std::hex << int{c.ch} << ") on 0x"
               << int{c.attribute} << std::dec;
}

}  // namespace arttest

#endif
