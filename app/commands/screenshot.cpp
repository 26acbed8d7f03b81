// kov screenshot ART -o OUT.png [--row R | --full] [--crop | --rows FROM:TO] [--ignore-font]
// [--ice]: the picture a VGA shows of a screen file, without running the program.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/commands/command.h"
#include "app/commands/option_checks.h"
#include "app/io/input_file.h"
#include "app/io/png_file.h"
#include "app/session/screen_picture.h"
#include "format/screen_import.h"

namespace kov {

namespace {

// The largest art file read. Art of thousands of rows is some megabytes at most.
constexpr std::size_t MaxArtFileBytes = 16u << 20;

// The first row a window may start at: the last 25 of the 100.
constexpr int MaxWindowRow = ScreenImageRows - ScreenWindowRows;

struct ScreenshotOptions {
    std::string art;
    std::string output;
    int row = 0;
    bool full = false;
    bool crop = false;
    std::string rows;
    bool ignore_font = false;
    bool ice = false;
};

int RunScreenshot(const ScreenshotOptions& o) {
    kovdata::ScreenImportOptions import;
    import.ignore_font = o.ignore_font;
    import.crop = o.crop;
    if (!o.rows.empty()) {
        import.rows = kovdata::ParseRowRange(o.rows);
        if (!import.rows) {
            throw Failure(2, "--rows: '" + o.rows +
                                 "' is not FROM:TO, two row numbers counted from 0 with FROM <= "
                                 "TO, at most 100 rows");
        }
    }
    const std::string bytes =
        io::ReadInputFile(o.art, {MaxArtFileBytes, "the most a picture file may be"});
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    kovdata::ImportedScreen screen;
    try {
        screen = kovdata::ImportScreen(data, o.art, import);
    } catch (const kovdata::ScreenImportError& e) {
        throw Failure(2, e.what());
    }
    const RgbPicture picture =
        ScreenPicture(screen.picture, o.full ? 0 : o.row,
                      o.full ? ScreenImageRows : ScreenWindowRows, screen.ice || o.ice);
    WritePngFile(o.output, picture.width, picture.height, picture.rgb);
    return 0;
}

}  // namespace

CommandRun SetUpScreenshot(CLI::App& cmd) {
    auto o = std::make_shared<ScreenshotOptions>();
    cmd.description(
        "Write the VGA picture of a screen file (.bin, .xb, .ans, .txt or a 16,000-byte image) "
        "as a PNG");
    cmd.add_option("ART", o->art, "The screen file")->required();
    cmd.add_option("-o,--output", o->output, "The PNG file to write")->required();
    CLI::Option* row =
        cmd.add_option("--row", o->row, "The window's top row, 0-75: 25 rows, 720x400 (default 0)")
            ->check(WholeNumberFrom(0, MaxWindowRow));
    cmd.add_flag("--full", o->full, "All 100 rows as one picture, 720x1600")->excludes(row);
    CLI::Option* crop =
        cmd.add_flag("--crop", o->crop, "A picture taller than 100 rows: show its first 100");
    cmd.add_option("--rows", o->rows,
                   "FROM:TO: the rows of the picture to show (from 0, both included, at most 100)")
        ->excludes(crop);
    cmd.add_flag("--ignore-font", o->ignore_font,
                 "An XBin file with its own font or palette: show it in the VGA's own");
    cmd.add_flag("--ice", o->ice,
                 "Show attribute bit 7 as a bright background instead of blink (the file may say "
                 "so itself)");
    return [o] { return RunScreenshot(*o); };
}

}  // namespace kov
