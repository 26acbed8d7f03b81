// Whole-file reading and writing for the converters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovdata {

// Reads `path` whole; throws SourceError naming the file when it cannot be read.
std::string ReadTextFile(const std::string& path);

// Writes `bytes` to `path` through a temporary file beside it that is renamed into place,
// so that a failed run never leaves a half-written output behind. Throws SourceError.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kovdata
