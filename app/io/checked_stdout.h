// Standard output whose every failure is reported.
//
// A full disk, a closed pipe reader or /dev/full makes writes to standard output fail; ignored,
// the program would exit 0 with its output lost. Every write and flush here is checked and a
// failure throws Error("standard output: No space left on device").
#ifndef KOV_APP_IO_CHECKED_STDOUT_H
#define KOV_APP_IO_CHECKED_STDOUT_H

#include <cstdint>
#include <span>
#include <string_view>

#include "app/io/error.h"

namespace kov::io {

// Writes through stdio's buffer for `stdout`; throws Error on failure.
void WriteStdout(std::string_view text);
void WriteStdout(std::span<const std::uint8_t> bytes);
// fflush(stdout), checked.
void FlushStdout();

// The last check before exit: flushes stdout, tests its error flag and closes descriptor 1 (where
// NFS and some devices report a delayed write error). Throws Error on failure. Call once, at the
// end of main; nothing may be written to stdout afterwards.
void FinishStdout();

}  // namespace kov::io

#endif
