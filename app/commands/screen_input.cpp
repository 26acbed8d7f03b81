/*
 * Registers the picture options on a command and loads a screen file with them: the row range is
 * parsed before the file is read, the bytes are imported by kind, and import faults become exit 2.
 */
#include "app/commands/screen_input.h"

#include <span>

#include "app/commands/command.h"
#include "app/io/input_file.h"
#include "format/screen_import.h"

namespace kov {

void AddScreenFileOptions(CLI::App& cmd, ScreenFileOptions& o) {
    CLI::Option* crop =
        cmd.add_flag("--crop", o.crop, "A picture taller than 100 rows: show its first 100");
    // --rows excludes --crop, so CLI11 refuses a command line that gives both.
    cmd.add_option("--rows", o.rows,
                   "The rows of the picture to show (from 0, both included, at most 100)")
        ->option_text("FROM:TO")
        ->excludes(crop);
    cmd.add_flag("--ignore-font", o.ignore_font,
                 "An XBin file with its own font or palette: show it in the VGA's own");
}

LoadedScreen LoadScreen(const std::string& path, const ScreenFileOptions& o) {
    kovdata::ScreenImportOptions import;
    import.ignore_font = o.ignore_font;
    import.crop = o.crop;
    // An empty --rows leaves import.rows unset; a bad one fails before the file is read.
    if (!o.rows.empty()) {
        import.rows = kovdata::ParseRowRange(o.rows);
        if (!import.rows) {
            throw Failure(2, "--rows: '" + o.rows +
                                 "' is not FROM:TO, two row numbers counted from 0 with FROM <= "
                                 "TO, at most 100 rows");
        }
    }
    const std::string bytes =
        io::ReadInputFile(path, {MaxArtFileBytes, "the most a picture file may be"});
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    kovdata::ImportedScreen screen;
    try {
        screen = kovdata::ImportScreen(data, path, import);
    } catch (const kovdata::ScreenImportError& e) {
        throw Failure(2, e.what());
    }
    LoadedScreen loaded;
    // The cells are copied out of the imported picture, along with its ice flag and its SAUCE
    // record, if it has one.
    loaded.cells.assign(screen.picture.begin(), screen.picture.end());
    loaded.ice = screen.ice;
    loaded.sauce = screen.sauce;
    return loaded;
}

}  // namespace kov
