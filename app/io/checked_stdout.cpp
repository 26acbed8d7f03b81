#include "app/io/checked_stdout.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace kov::io {

namespace {

[[noreturn]] void Fail(int error) {
    // 0: stdio's error flag was set by a write whose reason is gone.
    throw Error(std::string("standard output: ") +
                (error != 0 ? std::strerror(error) : "a write failed; the output is incomplete"));
}

}  // namespace

void WriteStdout(std::string_view text) {
    if (text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Fail(errno);
}

void WriteStdout(std::span<const std::uint8_t> bytes) {
    WriteStdout(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FlushStdout() {
    errno = 0;
    if (std::fflush(stdout) != 0) Fail(errno);
}

void FinishStdout() {
    // A failure inside stdio's own buffering (an earlier unchecked write) leaves the error flag.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flush_error = errno;
    if (!flushed || std::ferror(stdout)) Fail(flushed ? 0 : flush_error);
    // EBADF: standard output was closed when the program started; nothing was lost.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) Fail(errno);
}

}  // namespace kov::io
