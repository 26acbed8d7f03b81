// Removing unfinished temporary files when the program is interrupted or killed.
//
// InstallCleanupSignals (called once at the start of main) sets handlers for SIGINT and SIGTERM
// that unlink every registered temporary file and then end the process with the signal's default
// action, so the shell still sees "killed by SIGTERM". A signal that was ignored when the program
// started (nohup, a background job) stays ignored. SIGXFSZ is ignored: a write past `ulimit -f`
// then fails with EFBIG and is reported like any other write failure, instead of killing the
// process with the temporary file left behind.
//
// The table is a fixed array of path buffers, and a slot is marked in use only after its path is
// written, so the handler never sees a half-written name and never allocates.
#ifndef KOV_APP_IO_CLEANUP_SIGNALS_H
#define KOV_APP_IO_CLEANUP_SIGNALS_H

namespace kov::io {

void InstallCleanupSignals();

// Registers `path` for removal; returns its slot, or -1 if the table is full or the path too long
// (the file is then only removed by the normal failure paths).
int RegisterTemporary(const char* path) noexcept;
void UnregisterTemporary(int slot) noexcept;

}  // namespace kov::io

#endif
