// A picture file as `kov screenshot` and `kov view --screen` take it: the importer its name
// chooses (KOV_FUZZ_ART_NAME: art.ans, art.bin or art.xb), SAUCE record included, made into the
// 80x100 screen. Each input is imported three times: as it is; with --crop, which takes the
// first 100 rows of a taller picture instead of refusing it; and with --ignore-font, which shows
// an XBin's own font and palette in the VGA's.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/commands/screen_input.h"  // MaxArtFileBytes
#include "format/screen_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kov::MaxArtFileBytes) return -1;
    const std::span<const std::uint8_t> bytes(data, size);
    for (int pass = 0; pass < 3; ++pass) {
        kovdata::ScreenImportOptions options;
        options.crop = pass == 1;
        options.ignore_font = pass == 2;
        try {
            kovdata::ImportScreen(bytes, KOV_FUZZ_ART_NAME, options);
        } catch (const kovdata::ScreenImportError&) {
        }
    }
    return 0;
}
