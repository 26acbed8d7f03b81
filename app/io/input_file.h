// Reading a whole input file with a size limit.
//
// Every file the host programs read (modules, register scripts, the text sources) comes in through
// ReadInputFile: only a regular file is read (a directory, FIFO or device is refused before a byte
// is read, judged on the opened descriptor), and no more than its limit plus one byte is read, so
// that /dev/zero or a huge file cannot exhaust memory.
#ifndef KOV_APP_IO_INPUT_FILE_H
#define KOV_APP_IO_INPUT_FILE_H

#include <cstddef>
#include <string>

#include "app/io/error.h"

namespace kov::io {

struct InputLimit {
    std::size_t bytes;
    // Completes "larger than 65,536 bytes, ..." in the message, e.g. "the most a module can be".
    const char* why;
};

// Reads `path` whole. Throws Error "PATH: REASON" when it cannot be opened or read, is not a
// regular file, or is larger than `limit.bytes` ("PATH: larger than 65,536 bytes, the most a module
// can be"). An empty file is returned as an empty string; whether that is a fault is the caller's.
std::string ReadInputFile(const std::string& path, InputLimit limit);

// 65536 -> "65,536", for messages and help texts.
std::string GroupedDecimal(std::size_t n);

}  // namespace kov::io

#endif
