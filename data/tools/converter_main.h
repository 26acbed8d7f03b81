// The command line shared by the converters:
//
//   TOOL SOURCE OUTPUT      OUTPUT "-" is standard output
//   TOOL --help
//
// Exit codes, as kov's (see app/commands/command.h): 0 done; 2 a fault in the source's content
// ("SOURCE:LINE: what is wrong"), the command line is wrong, or a file cannot be read or written
// (too big, not a regular file, disk full, OUTPUT the same file as SOURCE, ...). On any failure
// OUTPUT is left as it was.
#ifndef KOV_DATA_TOOLS_CONVERTER_MAIN_H
#define KOV_DATA_TOOLS_CONVERTER_MAIN_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovdata {

struct Converter {
    const char* name;     // "kovmodc"
    const char* summary;  // one line for --help: what SOURCE becomes
    std::vector<uint8_t> (*compile)(std::string_view text, const std::string& file);
};

int RunConverter(const Converter& tool, int argc, char** argv);

}  // namespace kovdata

#endif
