// kov screenshot ART -o OUT.png [--row R | --full] [--crop | --rows FROM:TO] [--ignore-font]
// [--ice]: the picture a VGA shows of a screen file, without running the program.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/commands/command.h"
#include "app/commands/option_checks.h"
#include "app/commands/screen_input.h"
#include "app/io/output_path.h"
#include "app/io/png_file.h"
#include "app/session/screen_picture.h"
#include "format/screen_import.h"

namespace kov {

namespace {

// The first row a window may start at: the last 25 of the 100.
constexpr int MaxWindowRow = ScreenImageRows - ScreenWindowRows;

struct ScreenshotOptions {
    std::string art;
    std::string output;
    // The window's top row, checked from 0 to MaxWindowRow; not used with --full.
    int row = 0;
    bool full = false;
    ScreenFileOptions file;
    bool ice = false;
};

int RunScreenshot(const ScreenshotOptions& o) {
    // The output path is checked before the screen file is read, with the input's path passed
    // along to CheckOutput.
    io::CheckOutput(o.output, PngOutputType, {o.art});
    const LoadedScreen screen = LoadScreen(o.art, o.file);
    // With --full the picture starts at row 0 and spans all ScreenImageRows; otherwise
    // ScreenWindowRows from --row, so --row 50 gives rows 50 to 74.
    const RgbPicture picture = ScreenPicture(
        std::span<const std::uint8_t, ScreenImageBytes>(screen.cells.data(), ScreenImageBytes),
        o.full ? 0 : o.row, o.full ? ScreenImageRows : ScreenWindowRows, screen.ice || o.ice);
    WritePngFile(o.output, picture.width, picture.height, picture.rgb);
    return 0;
}

}  // namespace

CommandRun SetUpScreenshot(CLI::App& cmd) {
    auto o = std::make_shared<ScreenshotOptions>();
    cmd.description(
        "Write the VGA picture of a screen file (.bin, .xb, .ans, .txt or a 16,000-byte image) "
        "as a PNG");
    cmd.add_option("ART", o->art, "The screen file, at most 16 MiB (16,777,216 bytes)")->required();
    cmd.add_option("-o,--output", o->output, "The PNG file to write; - for standard output")
        ->type_name("FILE")
        ->required();
    CLI::Option* row =
        cmd.add_option("--row", o->row, "The window's top row, 0-75: 25 rows, 720x400 (default 0)")
            ->type_name("N")
            ->check(WholeNumberFrom(0, MaxWindowRow));
    // excludes(row) makes CLI11 refuse --full together with --row.
    cmd.add_flag("--full", o->full, "All 100 rows as one picture, 720x1600")->excludes(row);
    AddScreenFileOptions(cmd, o->file);
    // The flag is ORed with the file's own ice flag, so it can only turn bright backgrounds on,
    // never off.
    cmd.add_flag("--ice", o->ice,
                 "Show attribute bit 7 as a bright background instead of blink (the file may say "
                 "so itself)");
    cmd.footer(
        "Examples:\n"
        "  kov screenshot art.ans -o art.png                   # rows 0-24, 720x400\n"
        "  kov screenshot art.ans -o art.png --full            # all 100 rows\n"
        "  kov screenshot picture.txt -o picture.png --row 50  # rows 50-74");
    // The run shares o with CLI11, reading the parsed values when it is called.
    return [o] { return RunScreenshot(*o); };
}

}  // namespace kov
