// Writing an 8-bit RGB picture as a PNG file.
#ifndef KOV_APP_IO_PNG_FILE_H
#define KOV_APP_IO_PNG_FILE_H

#include <cstdint>
#include <filesystem>
#include <span>

#include "app/io/error.h"
#include "app/io/output_path.h"

// Thrown when a PNG file cannot be written; the message names the file and the reason.
class PngFileError : public kov::io::Error {
  public:
    using kov::io::Error::Error;
};

// What WritePngFile writes, for kov::io::CheckOutput before any work is done.
inline const kov::io::OutputType PngOutputType{"a PNG picture", {".png"}, "standard output"};

// Writes `rgb` (rows top to bottom, three bytes red, green, blue per dot, width x height dots) to
// `path` as an 8-bit RGB PNG, through kov::io::AtomicFile: `path` is never left half written, and
// on failure any earlier file at `path` is untouched. "-" writes the PNG to standard output.
void WritePngFile(const std::filesystem::path& path, int width, int height,
                  std::span<const uint8_t> rgb);

#endif
