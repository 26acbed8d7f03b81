// Writing an 8-bit RGB picture as a PNG file.
#ifndef KOV_APP_PNG_FILE_H
#define KOV_APP_PNG_FILE_H

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

// Thrown when a PNG file cannot be written; the message names the file and the reason.
class PngFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `rgb` (rows top to bottom, three bytes red, green, blue per dot, width x height dots) to
// `path` as an 8-bit RGB PNG. The picture is written to a new temporary file next to `path` and
// renamed over it when complete, so `path` is never left half written; on failure the temporary
// file is removed and any earlier file at `path` is untouched.
void WritePngFile(const std::filesystem::path& path, int width, int height,
                  std::span<const uint8_t> rgb);

#endif
