// A screen file for the commands that show it: read and checked.
#ifndef KOV_APP_COMMANDS_SCREEN_INPUT_H
#define KOV_APP_COMMANDS_SCREEN_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kov {

// The size of a screen: 100 rows of 80 cells, a character and an attribute byte each.
constexpr std::size_t ScreenBytes = 16000;

// Reads the screen at `path` through the bounded reader: the 16,000 bytes of the picture. Throws
// io::Error for a file that cannot be read or is not a plain file, and Failure (exit 2) for one
// of another size.
std::vector<std::uint8_t> LoadScreenForViewer(const std::string& path);

}  // namespace kov

#endif
