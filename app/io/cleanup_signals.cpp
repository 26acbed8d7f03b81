#include "app/io/cleanup_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace kov::io {

namespace {

// A program has at most a few output files under way at once.
constexpr int SlotCount = 8;

struct Slot {
    // Set only after `path` is complete, cleared before it is reused: the handler reads `path`
    // only while `used` is true. Lock-free, so async-signal-safe.
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};

Slot slots[SlotCount];
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveTemporariesAndDie(int sig) {
    for (Slot& s : slots) {
        if (s.used.load(std::memory_order_acquire)) unlink(s.path);
    }
    // SA_RESETHAND has put back the default action; the signal stays blocked while this handler
    // runs and is delivered, ending the process, as soon as it returns.
    raise(sig);
}

// The signals that end the program by default and that come from outside: Ctrl+C, kill, the
// terminal hanging up, Ctrl+\.
constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Catch(int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    // Every one of them is blocked while the table is walked, so it is walked once.
    for (const int other : EndSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void InstallCleanupSignals() {
    for (const int sig : EndSignals) Catch(sig);
    signal(SIGXFSZ, SIG_IGN);
    // A reader that closes its end of a pipe (`kov trace ... | head`) makes the next write to it
    // fail with EPIPE, which checked standard output reports in one line, exit 2, with the usual
    // clean-up, instead of the process dying without a word.
    signal(SIGPIPE, SIG_IGN);
}

int RegisterTemporary(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        Slot& s = slots[i];
        if (s.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(s.path, path, length + 1);
        s.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void UnregisterTemporary(int slot) noexcept {
    if (slot >= 0 && slot < SlotCount) slots[slot].used.store(false, std::memory_order_release);
}

EndSignalsHeld::EndSignalsHeld() noexcept {
    sigset_t ends;
    sigemptyset(&ends);
    for (const int sig : EndSignals) sigaddset(&ends, sig);
    pthread_sigmask(SIG_BLOCK, &ends, &before_);
}

EndSignalsHeld::~EndSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace kov::io
