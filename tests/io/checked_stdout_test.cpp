// Standard output on a device that refuses every write, or a pipe without a reader: each way of
// writing reports it.
#include "app/io/checked_stdout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "app/io/cleanup_signals.h"

namespace kov::io {
namespace {

// Runs `body` in a child whose standard output is /dev/full; the child's exit code is 1 when the
// error came with the device's reason, 2 when with the message for a reason that is gone, 0 when
// nothing was reported.
int WithFullStdout(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(4);
        try {
            body();
        } catch (const Error& e) {
            const std::string message = e.what();
            if (message == "standard output: No space left on device") _exit(1);
            _exit(message == "standard output: a write failed; the output is incomplete" ? 2 : 3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(CheckedStdout, EveryWayOfWritingReportsAFullDevice) {
    const struct {
        const char* name;
        std::function<void()> body;
    } cases[] = {
        {"a write larger than the buffer", [] { WriteStdout(std::string(1 << 20, 'x')); }},
        {"a small write, flushed",
         [] {
             WriteStdout(std::string("1 a0 44\n"));
             FlushStdout();
         }},
        {"a small write, at the end",
         [] {
             WriteStdout(std::string("1 a0 44\n"));
             FinishStdout();
         }},
        {"an unchecked printf, at the end",
         [] {
             std::printf("lost\n");
             FinishStdout();
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(WithFullStdout(c.body), 1) << c.name;
    // An unchecked write that failed on its own, long before the end: its reason is lost, the
    // failure is not.
    const auto unchecked = [] {
        std::fwrite(std::string(1 << 16, 'x').data(), 1, 1 << 16, stdout);
        errno = 0;
        FinishStdout();
    };
    EXPECT_EQ(WithFullStdout(unchecked), 2);
}

TEST(CheckedStdout, NothingWrittenIsNoError) {
    EXPECT_EQ(WithFullStdout([] { FinishStdout(); }), 0);
}

// A reader that has gone (`kov trace ... | head -c1`): with the signals set up as the programs set
// them, the write fails with EPIPE and is reported, where SIGPIPE would end the process silently.
TEST(CheckedStdout, AReaderThatHasGoneIsReportedNotAKillingSignal) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(4);
        close(ends[0]);
        close(ends[1]);
        InstallCleanupSignals();
        try {
            WriteStdout(std::string(1 << 20, 'x'));
        } catch (const Error& e) {
            _exit(std::string(e.what()) == "standard output: Broken pipe" ? 1 : 3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace kov::io
