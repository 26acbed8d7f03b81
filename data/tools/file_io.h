// The converters' files: the source read with a size limit, the output written whole or to
// standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovdata {

// The largest source a converter reads. The program's own are some tens of kilobytes; a module
// of 32 full patterns written out cell by cell stays well under this.
inline constexpr std::size_t kMaxSourceBytes = 1u << 20;

// Reads `path` whole (kov::io::ReadInputFile): throws kov::io::Error naming the file when it cannot
// be read, is not a regular file or is larger than kMaxSourceBytes.
std::string ReadTextFile(const std::string& path);

// Writes `bytes` to `path` through kov::io::AtomicFile, or to standard output when `path` is "-".
// Throws kov::io::Error.
void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kovdata
