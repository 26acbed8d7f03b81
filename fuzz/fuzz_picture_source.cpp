// A picture source as kovpicc compiles it. Whatever it accepts, its dump must compile back to the
// same 16,000 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/picture_source.h"
#include "format/source_error.h"

namespace {

// The most source bytes kovpicc reads.
constexpr std::size_t MaxSourceBytes = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxSourceBytes) return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kovdata::Picture picture;
    try {
        picture = kovdata::CompilePicture(text, "screen.txt");
    } catch (const kovdata::SourceError&) {
        return 0;
    }
    const std::string dump = kovdata::DumpPicture(picture);
    try {
        if (kovdata::CompilePicture(dump, "dump.txt") == picture) return 0;
        std::fprintf(stderr, "fuzz_picture_source: the dump compiles to other bytes\n");
    } catch (const kovdata::SourceError& e) {
        std::fprintf(stderr, "fuzz_picture_source: the dump does not compile: %s\n", e.what());
    }
    std::abort();
}
