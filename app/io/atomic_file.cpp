#include "app/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/io/checked_stdout.h"
#include "app/io/cleanup_signals.h"
#include "app/io/file_kind.h"

namespace kov::io {

namespace {

[[noreturn]] void Throw(const std::string& target, const std::string& reason) {
    throw Error("cannot write '" + target + "': " + reason);
}

std::uint64_t RandomSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
           static_cast<std::uint64_t>(getpid());
}

}  // namespace

// ".NAME.XXXXXX" in the target's folder: the same file system, so the rename is atomic, and a dot
// file, so a listing does not show it. The dot, the dot and the six letters add 8 bytes to the
// name: where that would pass the longest name the folder's file system takes (NAME_MAX, 255 on
// Linux's own) or the longest path, NAME is cut short at the end (at a character's start, for the
// messages that name it), so that every name that can be written can be written this way.
TemporaryNames::TemporaryNames(const std::string& target, std::uint64_t seed) : random_(seed) {
    const std::size_t slash = target.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = target.substr(0, name);
    constexpr std::size_t Added = 8;  // ".", "." and six letters
    const long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    std::size_t room = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
    room = room > Added ? room - Added : 0;
    // A path, with its closing 0, fits in PATH_MAX bytes.
    const std::size_t path_room = PATH_MAX - 1 - Added;
    room = std::min(room, folder.size() < path_room ? path_room - folder.size() : 0);
    std::string stem = target.substr(name);
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    prefix_ = folder + "." + stem + ".";
}

std::string TemporaryNames::Next() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = prefix_;
    for (int i = 0; i < 6; ++i) name += Letters[random_() % (sizeof Letters - 1)];
    return name;
}

AtomicFile::AtomicFile(std::string target) : AtomicFile(std::move(target), RandomSeed()) {}

AtomicFile::AtomicFile(std::string target, std::uint64_t seed) : target_(std::move(target)) {
    if (target_.empty()) Throw(target_, "no file name");
    if (target_.back() == '/') Throw(target_, "the name ends in '/', as a folder's does");
    // Only a file (or a link, which the rename replaces) is replaced: renaming over /dev/null or a
    // pipe would swap a device node for a regular file, and over a folder cannot work.
    struct stat existing {};
    const bool exists = lstat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        Throw(target_,
              std::string("is ") + FileKind(existing.st_mode) + "; only a file is replaced");
    }
    // A file that is replaced keeps its permission bits (a private 0600 file stays private); the
    // set-user-ID, set-group-ID and sticky bits are not carried over to new content. A new file,
    // or one that replaces a link, gets 0666 less the umask, as any new file does.
    const bool keep_mode = exists && S_ISREG(existing.st_mode);
    const mode_t mode = keep_mode ? existing.st_mode & 0777 : 0666;
    TemporaryNames names(target_, seed);
    // A name that exists, whatever it is (a file, a link to one), is passed over for another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = names.Next();
        int error = 0;
        {
            // A signal between the file's creation and its registration would leave it behind.
            const EndSignalsHeld held;
            fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode);
            error = errno;
            if (fd_ >= 0) slot_ = RegisterTemporary(temporary_.c_str());
        }
        if (fd_ >= 0) break;
        if (error != EEXIST) Throw(target_, std::strerror(error));
    }
    if (fd_ < 0) Throw(target_, "no free temporary name beside it");
    // open() took the umask off; the old file's bits are put back as they were. A file system
    // without permission bits (FAT) refuses, and the file is written as it can be.
    if (keep_mode) (void)fchmod(fd_, mode);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() noexcept {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    unlink(temporary_.c_str());
    UnregisterTemporary(slot_);
    slot_ = -1;
}

void AtomicFile::Fail(const std::string& reason) {
    Discard();
    Throw(target_, reason);
}

void AtomicFile::Write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) Throw(target_, "written after it was finished");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFile::Write(std::string_view text) {
    Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void AtomicFile::Commit() {
    if (fd_ < 0) Throw(target_, "finished twice");
    // Data first, then the name: after a crash the target is the old file or the whole new one.
    if (fsync(fd_) != 0) Fail(std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        const int error = errno;
        fd_ = -1;
        unlink(temporary_.c_str());
        UnregisterTemporary(slot_);
        Throw(target_, std::strerror(error));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        unlink(temporary_.c_str());
        UnregisterTemporary(slot_);
        Throw(target_, std::strerror(error));
    }
    // Unregistered only after the rename: a signal in between unlinks a name that no longer
    // exists, where the other order would leave the temporary file behind.
    UnregisterTemporary(slot_);
    slot_ = -1;
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

void WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path == "-") {
        WriteStdout(bytes);
        FlushStdout();
        return;
    }
    WriteFileAtomically(path, bytes);
}

}  // namespace kov::io
