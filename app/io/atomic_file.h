// The one way the host programs write a file: under a temporary name in the target's folder,
// renamed over the target only when complete.
//
// The temporary file is created with O_CREAT|O_EXCL|O_NOFOLLOW under a fresh random name
// (".NAME.XXXXXX", NAME cut short where the whole would be too long a name), so an existing file or
// a symbolic link planted at that name is never opened, followed or truncated; a name that exists
// is passed over for another. A link at the target's own name is replaced by the rename, not
// written through; a target that exists as anything else but a file or a link (a folder, a device,
// a pipe) is refused. A file that is replaced keeps its permission bits. Until the rename the
// temporary file is registered for removal on the signals that end the program (see
// cleanup_signals.h). A failure removes it and leaves whatever was at the target untouched.
#ifndef KOV_APP_IO_ATOMIC_FILE_H
#define KOV_APP_IO_ATOMIC_FILE_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "app/io/error.h"

namespace kov::io {

// The temporary names tried for `target`, in order, from a generator seeded with `seed`. The writer
// seeds from std::random_device; tests use a fixed seed to know the names in advance.
class TemporaryNames {
  public:
    TemporaryNames(const std::string& target, std::uint64_t seed);
    std::string Next();

  private:
    std::string prefix_;  // "FOLDER/.NAME."
    std::mt19937_64 random_;
};

class AtomicFile {
  public:
    // Creates the temporary file beside `target`. Throws Error "cannot write 'TARGET': REASON".
    explicit AtomicFile(std::string target);
    // The same with the temporary names drawn from `seed` (see TemporaryNames).
    AtomicFile(std::string target, std::uint64_t seed);
    // Without Commit(): closes and removes the temporary file; the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Writes all of `bytes` at the current position; throws Error on failure (e.g. EFBIG, ENOSPC).
    void Write(std::span<const std::uint8_t> bytes);
    void Write(std::string_view text);

    // Flushes to disk, closes, and renames over the target. Throws Error, having removed the
    // temporary file, if any step fails.
    void Commit();

    // Throws Error for this file with `reason`, after removing the temporary file. For libraries
    // that write through fd() and report failures of their own.
    [[noreturn]] void Fail(const std::string& reason);

    // The open descriptor, for libraries that write (and seek) by themselves. Valid until Commit.
    int fd() const { return fd_; }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

  private:
    void Discard() noexcept;

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;  // in the signal-cleanup table
};

// Writes `bytes` to `path` through an AtomicFile; "-" is not special here.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// What every `-o` does: "-" writes `bytes` to standard output (checked, see checked_stdout.h),
// any other name is written through an AtomicFile.
void WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kov::io

#endif
