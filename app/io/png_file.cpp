#include "app/io/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/io/atomic_file.h"

namespace {

struct PngErrorText {
    char text[256];
    // An allocation failed, libpng's own (its buffers, zlib's) or the output's: reported as out
    // of memory like every other, not in libpng's words.
    bool out_of_memory = false;
};

// libpng's and zlib's allocations, through libpng's memory hooks, so that a failure is known.
png_voidp PngMalloc(png_structp png, png_alloc_size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) static_cast<PngErrorText*>(png_get_mem_ptr(png))->out_of_memory = true;
    return block;
}

void PngFree(png_structp, png_voidp block) {
    std::free(block);
}

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The encoded file is collected in memory: a picture is small (a screenshot is some tens of
// kilobytes), and libpng's longjmp never crosses the writer's C++ frames.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    // No exception may cross libpng's C frames: a failed allocation becomes libpng's own error,
    // raised once nothing here is left to unwind.
    bool appended = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) {
        static_cast<PngErrorText*>(png_get_error_ptr(png))->out_of_memory = true;
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp, so this frame holds nothing that needs a destructor; `out` is
// the caller's.
bool EncodePng(std::vector<uint8_t>* out, int width, int height, const uint8_t* rgb,
               PngErrorText* error) {
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, error, OnPngError,
                                                OnPngWarning, error, PngMalloc, PngFree);
    if (png == nullptr) {
        error->out_of_memory = true;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error->out_of_memory = true;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw PngFileError("cannot write '" + path.string() + "': " + reason);
}

}  // namespace

void WritePngFile(const std::filesystem::path& path, int width, int height,
                  std::span<const uint8_t> rgb) {
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF / 3 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        Fail(path, "picture of " + std::to_string(width) + "x" + std::to_string(height) +
                       " dots does not match its " + std::to_string(rgb.size()) + " bytes");
    }
    std::vector<uint8_t> encoded;
    PngErrorText encode_error{};
    if (!EncodePng(&encoded, width, height, rgb.data(), &encode_error)) {
        if (encode_error.out_of_memory) throw std::bad_alloc();
        Fail(path, encode_error.text);
    }
    try {
        kov::io::WriteOutputFile(path.string(), encoded);
    } catch (const kov::io::Error& e) {
        throw PngFileError(e.what());
    }
}
