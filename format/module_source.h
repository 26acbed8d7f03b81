// The text form of a KOV module and its compiler.
//
// CompileModule turns the text (see data/README.md, "Writing a module") into the bytes of a
// KOV module: header, description, instrument list, order list, pattern offset table and
// the patterns' line records. Every fault is a SourceError naming the source line.
#ifndef KOV_FORMAT_MODULE_SOURCE_H
#define KOV_FORMAT_MODULE_SOURCE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/source_error.h"

namespace kovdata {

// The 16 bytes that open every module. The player tests only the first four, "KOV ".
inline constexpr char ModuleSignature[17] = "KOV by VELNORA!!";

// `file` names the source in error messages.
std::vector<uint8_t> CompileModule(std::string_view text, const std::string& file);

}  // namespace kovdata

#endif
