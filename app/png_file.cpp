/*
 * Writes an RGB buffer as a PNG by encoding it with libpng into a freshly created temporary file
 * beside the target, closing it, and only then renaming it over the target. libpng errors reach
 * OnPngError, which copies the message into the caller's PngErrorText and longjmps back to
 * EncodePng's setjmp. Each failure ends in Fail, which throws PngFileError, with the temporary
 * file unlinked first once it exists.
 */
#include "app/png_file.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

namespace {

// A fixed buffer, so the error handler allocates nothing before its longjmp; snprintf cuts longer
// messages at 255 characters.
struct PngErrorText {
    char text[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, so libpng prints nothing.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so this frame holds nothing that needs a destructor.
bool EncodePng(std::FILE* file, int width, int height, const uint8_t* rgb, PngErrorText* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(error->text, sizeof error->text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error->text, sizeof error->text, "out of memory");
        return false;
    }
    // Set only once both structs exist, since the longjmp lands here and this branch destroys them
    // both.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes per dot: a 640-dot row is 1,920 bytes.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw PngFileError("cannot write PNG file '" + path.string() + "': " + reason);
}

// Creates a fresh file next to `path` for the picture to be written into. O_EXCL with
// O_NOFOLLOW: an existing file or link of that name is never opened, never followed.
int CreateTemporary(const std::filesystem::path& path, std::string& name) {
    // Shared by all calls, so two writers in one process never try the same name; 100 attempts
    // pass over names left behind by other runs.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path.string() + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Any error other than EEXIST, such as a missing directory or no permission, ends the
        // search at once with errno set.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

void WritePngFile(const std::filesystem::path& path, int width, int height,
                  std::span<const uint8_t> rgb) {
    // The width limit keeps a row's byte count, width * 3, within 2^31-1.
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF / 3 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        Fail(path, "picture of " + std::to_string(width) + "x" + std::to_string(height) +
                       " dots does not match its " + std::to_string(rgb.size()) + " bytes");
    }

    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) Fail(path, std::strerror(errno));
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        Fail(path, std::strerror(error));
    }

    PngErrorText encodeError{};
    const bool encoded = EncodePng(file, width, height, rgb.data(), &encodeError);
    // errno is read before fclose, which can change it.
    const int writeError = std::ferror(file) ? errno : 0;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    // A write error is reported before the encoder's message, and that before the close error.
    if (!encoded || writeError != 0 || !closed) {
        unlink(temporary.c_str());
        if (writeError != 0) Fail(path, std::strerror(writeError));
        if (!encoded) Fail(path, encodeError.text);
        Fail(path, std::strerror(closeError));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        Fail(path, std::strerror(error));
    }
}
