#include "app/commands/screen_input.h"

#include "app/commands/command.h"
#include "app/io/input_file.h"

namespace kov {

std::vector<std::uint8_t> LoadScreenForViewer(const std::string& path) {
    const std::string bytes = io::ReadInputFile(path, {ScreenBytes, "the size of a screen"});
    if (bytes.size() != ScreenBytes) {
        throw Failure(2, path + ": " + io::GroupedDecimal(bytes.size()) +
                             " bytes; a screen is 16,000 bytes (100 rows of 80 character and "
                             "attribute pairs)");
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace kov
