// A screen file for the commands that show it (view, screenshot, pack): read through the bounded
// reader and imported by its kind (.bin, .xb, .ans, .txt, or a 16,000-byte image), with the
// options that choose its rows and drop what cannot be shown.
#ifndef KOV_APP_COMMANDS_SCREEN_INPUT_H
#define KOV_APP_COMMANDS_SCREEN_INPUT_H

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/sauce.h"

namespace kov {

// The largest picture file read. Art of thousands of rows is some megabytes at most.
constexpr std::size_t MaxArtFileBytes = 16u << 20;

struct ScreenFileOptions {
    bool crop = false;         // a taller picture: its first 100 rows
    std::string rows;          // "FROM:TO": these rows of the picture
    bool ignore_font = false;  // XBin: its own font and palette dropped
};

struct LoadedScreen {
    std::vector<std::uint8_t> cells;  // 16,000 bytes: 100 rows of 80 character/attribute pairs
    bool ice = false;                 // the file says attribute bit 7 is a bright background
    std::optional<kovdata::Sauce> sauce;
};

// Adds --crop, --rows and --ignore-font to `cmd`.
void AddScreenFileOptions(CLI::App& cmd, ScreenFileOptions& options);

// Reads and imports the screen at `path`. Throws io::Error for a file that cannot be read, is not
// a plain file or is larger than MaxArtFileBytes, and Failure (exit 2) for one that is not a
// picture this program can show, or bad options ("FILE: what is wrong").
LoadedScreen LoadScreen(const std::string& path, const ScreenFileOptions& options = {});

}  // namespace kov

#endif
