#include "app/io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/io/file_kind.h"

namespace kov::io {

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::string GroupedDecimal(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

std::string ReadInputFile(const std::string& path, InputLimit limit) {
    const auto fail = [&path](const std::string& reason) -> Error {
        return Error(path + ": " + reason);
    };
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one. It does not change
    // how a regular file is read.
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw fail(std::string("cannot open for reading: ") + std::strerror(errno));
    // Judged on the opened descriptor, so the file read is the file judged.
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        throw fail(std::string("cannot read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw fail(std::string("is ") + FileKind(info.st_mode) + ", not a file");

    // One byte more than allowed tells an oversized file without reading all of it; the file may
    // grow after fstat, so the size is judged by what is read.
    std::string bytes;
    const std::size_t want = limit.bytes + 1;
    const std::size_t expected = static_cast<std::size_t>(info.st_size);
    bytes.resize(expected < want ? expected + 1 : want);
    std::size_t done = 0;
    while (done < want) {
        if (done == bytes.size()) bytes.resize(std::min(want, bytes.size() * 2 + 4096));
        const ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail(std::string("cannot read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit.bytes) {
        throw fail("larger than " + GroupedDecimal(limit.bytes) + " bytes, " + limit.why);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace kov::io
