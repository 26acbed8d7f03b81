// The one writer: the file appears whole under its name or not at all, links planted at its
// names are never written through, and every failure names the file and leaves nothing behind.
#include "app/io/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/io/cleanup_signals.h"
#include "io_test_util.h"

namespace kov::io::test {
namespace {

constexpr std::uint64_t Seed = 12345;

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Runs `body` in a child process and returns its wait status, for what ends a process (signals,
// file size limits).
template <typename Body>
int InChild(Body body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

using AtomicFileTest = TempDir;

TEST_F(AtomicFileTest, ReplacesTheTargetWholeAndLeavesNothingElse) {
    const fs::path target = dir / "out.bin";
    Put(target, "an older and longer file than the new one");
    WriteFileAtomically(target.string(), Bytes("new"));
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"out.bin"});
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualPermissionsUnderTheUmask) {
    const mode_t old = umask(027);
    WriteFileAtomically((dir / "out.bin").string(), Bytes("x"));
    umask(old);
    EXPECT_EQ(fs::status(dir / "out.bin").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file that is replaced keeps its permission bits, whatever the umask; the set-user-ID bit is
// not carried over to new content, and a link that is replaced gives a new file's usual bits.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissions) {
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0755, 0755}, {0444, 0444}, {04755, 0755}};
    const mode_t old_umask = umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const fs::path target = dir / "out.bin";
        Put(target, "old");
        ASSERT_EQ(chmod(target.c_str(), c.before), 0);
        WriteFileAtomically(target.string(), Bytes("new"));
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(Contents(target), "new");
        fs::remove(target);
    }
    Put(dir / "private", "x");
    ASSERT_EQ(chmod((dir / "private").c_str(), 0600), 0);
    fs::create_symlink(dir / "private", dir / "link");
    WriteFileAtomically((dir / "link").string(), Bytes("new"));
    umask(old_umask);
    EXPECT_EQ(fs::status(dir / "link").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// The temporary name adds 8 bytes to the target's; a name that fits the file system is still
// written, the temporary's stem cut short to fit NAME_MAX, at a character's start.
TEST_F(AtomicFileTest, NamesUpToTheLongestTheFileSystemTakesAreWritten) {
    // 255 bytes, whose byte 247, the first the temporary's name has no room for, is the second
    // of a two-byte e.
    std::string accents = "xx";
    for (int i = 0; i < 126; ++i) accents += "\xc3\xa9";
    accents += "y";
    const struct {
        std::string name;
        std::size_t stem;  // the bytes of the name the temporary's name keeps
    } cases[] = {{std::string(200, 'n'), 200},
                 {std::string(251, 'n'), NAME_MAX - 8},
                 {std::string(NAME_MAX, 'n'), NAME_MAX - 8},
                 {accents, NAME_MAX - 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const fs::path target = dir / c.name;
        const std::string temporary =
            fs::path(TemporaryNames(target.string(), Seed).Next()).filename().string();
        EXPECT_EQ(temporary.substr(0, c.stem + 2), "." + c.name.substr(0, c.stem) + ".");
        EXPECT_EQ(temporary.size(), c.stem + 8);
        WriteFileAtomically(target.string(), Bytes("long"));
        EXPECT_EQ(Contents(target), "long");
        EXPECT_EQ(Entries(dir), std::vector<std::string>{c.name});
        fs::remove(target);
    }
}

// A link planted at whichever name the temporary file would take first, second, ... is passed
// over: neither its target (existing or not) is written or created, nor the link removed.
TEST_F(AtomicFileTest, LinksAtTemporaryNamesAreNeverWrittenThrough) {
    const fs::path victim = dir / "victim";
    const fs::path absent = dir / "absent";
    for (int planted = 1; planted <= 4; ++planted) {
        SCOPED_TRACE(planted);
        Put(victim, "untouched");
        const fs::path target = dir / "out.bin";
        TemporaryNames names(target.string(), Seed);
        std::vector<fs::path> links;
        for (int i = 0; i < planted; ++i) {
            links.emplace_back(names.Next());
            fs::create_symlink(i % 2 == 0 ? victim : absent, links.back());
        }
        AtomicFile file(target.string(), Seed);
        EXPECT_EQ(file.temporary(), names.Next());
        file.Write(Bytes("payload"));
        file.Commit();
        EXPECT_EQ(Contents(target), "payload");
        EXPECT_EQ(Contents(victim), "untouched");
        EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));
        for (const fs::path& link : links) {
            EXPECT_TRUE(fs::is_symlink(link));
            fs::remove(link);
        }
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"out.bin", "victim"}));
    }
}

TEST_F(AtomicFileTest, ALinkAtTheTargetIsReplacedNotFollowed) {
    Put(dir / "victim", "untouched");
    fs::create_symlink(dir / "victim", dir / "out.bin");
    WriteFileAtomically((dir / "out.bin").string(), Bytes("new"));
    EXPECT_EQ(Contents(dir / "victim"), "untouched");
    EXPECT_FALSE(fs::is_symlink(dir / "out.bin"));
    EXPECT_EQ(Contents(dir / "out.bin"), "new");
}

// Failures before, during and at the end of writing.
TEST_F(AtomicFileTest, FailuresNameTheTargetAndLeaveNothingBehind) {
    fs::create_directory(dir / "a-directory");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    Put(dir / "kept", "previous");
    struct Case {
        fs::path target;
        const char* reason;
    };
    const Case cases[] = {
        {dir / "missing" / "out.bin", "No such file or directory"},
        {dir / "a-directory", "is a folder; only a file is replaced"},
        {dir / "pipe", "is a pipe; only a file is replaced"},
        {dir / "kept/", "ends in '/'"},
        {"", "no file name"},
    };
    for (const Case& c : cases) {
        try {
            WriteFileAtomically(c.target.string(), Bytes("new"));
            ADD_FAILURE() << "no error for " << c.target;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("cannot write '" + c.target.string() + "': ", 0),
                      0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a-directory", "kept", "pipe"}));
        EXPECT_EQ(Entries(dir / "a-directory"), std::vector<std::string>{});
    }
    EXPECT_EQ(Contents(dir / "kept"), "previous");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

TEST_F(AtomicFileTest, AnAbandonedFileLeavesTheTargetAsItWas) {
    Put(dir / "kept", "previous");
    {
        AtomicFile file((dir / "kept").string());
        file.Write(Bytes("half of it"));
        EXPECT_EQ(Entries(dir).size(), 2u);
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"kept"});
    EXPECT_EQ(Contents(dir / "kept"), "previous");
}

// Past `ulimit -f` the kernel sends SIGXFSZ, which would kill the process with the temporary file
// in place. Ignored, the write fails with EFBIG and is reported like any other failure.
TEST_F(AtomicFileTest, AWritePastTheFileSizeLimitFailsCleanly) {
    Put(dir / "kept", "previous");
    const std::string target = (dir / "kept").string();
    const int status = InChild([&] {
        InstallCleanupSignals();
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AtomicFile file(target);
            file.Write(Bytes(std::string(10000, 'x')));
            file.Commit();
        } catch (const Error& e) {
            const bool named =
                std::string(e.what()) == "cannot write '" + target + "': File too large";
            _exit(named ? 1 : 3);
        }
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"kept"});
    EXPECT_EQ(Contents(dir / "kept"), "previous");
}

// Every signal that ends the program from outside (Ctrl+C, kill, a hung-up terminal, Ctrl+\)
// removes the temporary files under way and still ends the process by the signal, as the shell
// expects.
TEST_F(AtomicFileTest, InterruptionRemovesTemporaryFilesAndEndsBySignal) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Put(dir / "kept", "previous");
        const int status = InChild([&] {
            const rlimit no_core{0, 0};  // SIGQUIT's default action dumps core
            setrlimit(RLIMIT_CORE, &no_core);
            InstallCleanupSignals();
            AtomicFile first((dir / "kept").string());
            AtomicFile second((dir / "other").string());
            first.Write(Bytes("half"));
            if (Entries(dir).size() != 3) _exit(4);
            raise(sig);
            _exit(5);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"kept"});
        EXPECT_EQ(Contents(dir / "kept"), "previous");
    }
}

}  // namespace
}  // namespace kov::io::test
