/*
 * Turns a picture file's bytes into the fixed 80x100 screen, choosing the reader by the name's
 * extension. ReadArt hands the bytes to the bin, XBin or ANSI reader or to the picture compiler,
 * and falls back on a raw screen image of exactly 16,000 bytes. ImportScreen rewrites reader
 * errors as ScreenImportError with the file name in front. FirstRow checks the row options against
 * the picture's height, and the chosen rows are copied into a zero-filled screen. ParseRowRange
 * reads the FROM:TO text that RowRange holds.
 */
#include "format/screen_import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "format/art_ansi.h"
#include "format/art_bin.h"
#include "format/art_xbin.h"

namespace kovdata {
namespace {

// The extension of `file`'s last path component, lower case, with its dot; "" when it has none.
std::string Extension(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    const std::size_t dot = file.find_last_of('.');
    // Only '/' separates components. A dot before the last slash belongs to a directory, so
    // "dir.v2/readme" gives "", while "file." gives ".".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = file.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

ArtPicture FromScreen(const Picture& screen) {
    ArtPicture art;
    art.rows = PictureRows;
    // The 16,000 bytes are taken as they stand: 100 rows of character/attribute pairs.
    art.cells.assign(screen.begin(), screen.end());
    return art;
}

ArtPicture ReadArt(std::span<const uint8_t> bytes, const std::string& file,
                   const ScreenImportOptions& options) {
    const std::string extension = Extension(file);
    if (extension == ".bin") return ImportBin(bytes);
    if (extension == ".xb") return ImportXBin(bytes, {options.ignore_font});
    if (extension == ".ans") return ImportAnsi(bytes);
    if (extension == ".txt") {
        // The text is a view of the caller's bytes, not a copy, and is used only during this call.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        try {
            return FromScreen(CompilePicture(text, file));
        } catch (const SourceError& e) {
            // The SourceError message already starts with file:line, so it is passed on without a
            // second file prefix.
            throw ScreenImportError(e.what());
        }
    }
    // The extension is tested first, so a .bin or .txt file of 16,000 bytes still goes to its own
    // reader. Only other or missing extensions reach this test.
    if (bytes.size() == PictureBytes) {
        Picture screen;
        std::copy(bytes.begin(), bytes.end(), screen.begin());
        return FromScreen(screen);
    }
    throw ScreenImportError(
        file +
        ": not a picture this program reads: it takes .bin, .xb, .ans and .txt files, or a " +
        "screen image of exactly 16,000 bytes" +
        (extension.empty() ? std::string(" (this file has no extension and ")
                           : " (this file's extension is '" + extension + "' and it has ") +
        std::to_string(bytes.size()) + " bytes)");
}

std::string RowsText(int from, int to) {
    return "rows " + std::to_string(from) + "-" + std::to_string(to);
}

// The first row of the picture to show, after the checks of the options against its height.
int FirstRow(const ArtPicture& art, const std::string& file, const ScreenImportOptions& options) {
    if (options.rows) {
        // Only `to` needs checking here, because ParseRowRange already ensures from <= to. For a
        // 120-row picture, --rows 30:129 is refused because 129 >= 120.
        if (options.rows->to >= art.rows) {
            throw ScreenImportError(file + ": --rows " + std::to_string(options.rows->from) + ":" +
                                    std::to_string(options.rows->to) + " goes past its " +
                                    std::to_string(art.rows) + " rows (" +
                                    RowsText(0, art.rows - 1) + ")");
        }
        return options.rows->from;
    }
    // Without --rows, a picture taller than 100 rows needs --crop; a shorter one starts at row 0.
    if (art.rows > PictureRows && !options.crop) {
        throw ScreenImportError(file + ": the picture has " + std::to_string(art.rows) + " rows (" +
                                RowsText(0, art.rows - 1) + "); the screen shows 100: say which " +
                                "with --rows FROM:TO (e.g. --rows 0:99), or take the first 100 " +
                                "with --crop");
    }
    return 0;
}

}  // namespace

ImportedScreen ImportScreen(std::span<const uint8_t> bytes, const std::string& file,
                            const ScreenImportOptions& options) {
    if (bytes.empty()) throw ScreenImportError(file + ": the file is empty");
    ArtPicture art;
    try {
        art = ReadArt(bytes, file, options);
    } catch (const ArtError& e) {
        throw ScreenImportError(file + ": " + e.what());
    }
    const int first = FirstRow(art, file, options);
    // A 25-row ANSI picture with no options gives last 24, so 25 rows are copied and the remaining
    // 75 stay zero.
    const int last = options.rows ? options.rows->to : std::min(art.rows, PictureRows) - 1;

    ImportedScreen screen;
    // The zero bytes fill every row below a shorter picture.
    screen.picture.fill(0);
    // The copy takes last - first + 1 rows from row `first` on. With --rows 20:119 that is 100
    // rows, filling the whole screen.
    const auto from = art.cells.begin() + static_cast<std::ptrdiff_t>(first) * ArtRowBytes;
    std::copy(from, from + static_cast<std::ptrdiff_t>(last - first + 1) * ArtRowBytes,
              screen.picture.begin());
    screen.ice = art.ice;
    screen.sauce = std::move(art.sauce);
    screen.source_rows = art.rows;
    return screen;
}

std::optional<RowRange> ParseRowRange(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view s) -> std::optional<int> {
        int value = 0;
        // At most six digits keeps from_chars within int range. The end check refuses trailing
        // characters, and value < 0 refuses a leading minus.
        if (s.empty() || s.size() > 6) return std::nullopt;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (error != std::errc{} || end != s.data() + s.size() || value < 0) return std::nullopt;
        return value;
    };
    const auto from = number(text.substr(0, colon));
    const auto to = number(text.substr(colon + 1));
    // The span test allows "0:99" (100 rows) but refuses "0:100" (101 rows).
    if (!from || !to || *to < *from || *to - *from >= PictureRows) return std::nullopt;
    return RowRange{*from, *to};
}

}  // namespace kovdata
