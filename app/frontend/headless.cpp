/*
 * Collects the frame trace's lines in one string and writes them to standard output once it passes
 * 65,536 bytes. Finish writes the rest and flushes; WriteCollected writes the rest of a failed
 * run. The file also checks a screenshot's folder and writes a frame as a PNG.
 */
#include "app/frontend/headless.h"

#include <cstdio>
#include <filesystem>
#include <span>

#include "app/io/checked_stdout.h"
#include "app/io/png_file.h"

namespace kov {

void FrameTracePrinter::Add(const FrameRecord& f) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%llu %02x %u %u\n",
                                static_cast<unsigned long long>(f.iteration), f.key,
                                f.start_address, f.preset_row_scan);
    out_.append(line, static_cast<std::size_t>(n));
    if (out_.size() > (1 << 16)) WriteCollected();
}

void FrameTracePrinter::WriteCollected() {
    io::WriteStdout(out_);
    out_.clear();
}

void FrameTracePrinter::Finish() {
    WriteCollected();
    io::FlushStdout();
}

bool ScreenshotFolderExists(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A bare file name has an empty parent, meaning the current folder. An error while checking
    // the folder counts as absent.
    return folder.empty() || std::filesystem::is_directory(folder, ec);
}

void WriteScreenshot(const std::string& path, const DisplayedFrame& frame) {
    const RgbPicture picture = PictureOf(frame);
    WritePngFile(path, picture.width, picture.height, picture.rgb);
}

}  // namespace kov
