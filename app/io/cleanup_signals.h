// Removing unfinished temporary files when the program is interrupted or killed.
//
// InstallCleanupSignals (called once at the start of main) sets handlers for SIGINT, SIGTERM,
// SIGHUP and SIGQUIT that unlink every registered temporary file and then end the process with
// the signal's default action, so the shell still sees "killed by SIGTERM" (and SIGQUIT still
// dumps core where core files are on). A signal that was ignored when the program started (nohup,
// a background job) stays ignored. SIGXFSZ and SIGPIPE are ignored: a write past `ulimit -f` then
// fails with EFBIG, and a write to a pipe whose reader has gone with EPIPE, and each is reported
// like any other write failure (exit 2, "standard output: Broken pipe"), instead of killing the
// process with the temporary file left behind and nothing said.
//
// The table is a fixed array of path buffers, and a slot is marked in use only after its path is
// written, so the handler never sees a half-written name and never allocates.
#ifndef KOV_APP_IO_CLEANUP_SIGNALS_H
#define KOV_APP_IO_CLEANUP_SIGNALS_H

#include <signal.h>

namespace kov::io {

void InstallCleanupSignals();

// Registers `path` for removal; returns its slot, or -1 if the table is full or the path too long
// (the file is then only removed by the normal failure paths).
int RegisterTemporary(const char* path) noexcept;
void UnregisterTemporary(int slot) noexcept;

// While one lives, the signals that end the program are held back on this thread, and delivered
// when it ends: for the moment between creating a temporary file and registering it, where a
// signal would end the program with the file left behind.
class EndSignalsHeld {
  public:
    EndSignalsHeld() noexcept;
    ~EndSignalsHeld();
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

  private:
    sigset_t before_;
};

}  // namespace kov::io

#endif
