// Any picture file the program accepts, made into the 80x100 screen it shows.
//
// The kind is told by the file name's extension, in any case: .bin (raw character/attribute
// pairs), .xb (XBin), .ans (ANSI text), .txt (the program's own picture source); a file with
// another name is taken as a raw screen image when it has exactly 16,000 bytes.
//
// A picture shorter than 100 rows is completed with cells of character 0 on attribute 0, black,
// the bytes the viewer fills text memory with below its picture. A taller one is refused unless
// the options say which rows to show.
#ifndef KOV_FORMAT_SCREEN_IMPORT_H
#define KOV_FORMAT_SCREEN_IMPORT_H

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "format/picture_source.h"
#include "format/sauce.h"

namespace kovdata {

// Rows `from` to `to` of a picture, counted from 0, both included.
struct RowRange {
    int from = 0;
    int to = 0;
};

struct ScreenImportOptions {
    bool ignore_font = false;      // XBin: show it in the VGA's font and colours
    bool crop = false;             // a taller picture: its first 100 rows
    std::optional<RowRange> rows;  // a taller picture (or any): these rows, at most 100
};

struct ImportedScreen {
    Picture picture{};
    bool ice = false;  // attribute bit 7 is a bright background, not blink
    std::optional<Sauce> sauce;
    int source_rows = 0;  // the rows of the picture in the file
};

// What is wrong with the file, as "FILE: what" (with the offset or line where one helps).
class ScreenImportError : public std::runtime_error {
  public:
    explicit ScreenImportError(const std::string& what) : std::runtime_error(what) {}
};

// `file` is the name the bytes were read from: it chooses the importer and starts each message.
ImportedScreen ImportScreen(std::span<const uint8_t> bytes, const std::string& file,
                            const ScreenImportOptions& options = {});

// "FROM:TO" (decimal, FROM <= TO, at most 100 rows); nullopt for anything else.
std::optional<RowRange> ParseRowRange(std::string_view text);

}  // namespace kovdata

#endif
