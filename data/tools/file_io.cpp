/*
 * Reads a converter's source whole, up to kMaxSourceBytes, and writes the compiled bytes either to
 * a file through an atomic replace or, for "-", to standard output.
 */
#include "file_io.h"

#include "app/io/atomic_file.h"
#include "app/io/checked_stdout.h"
#include "app/io/input_file.h"

namespace kovdata {

std::string ReadTextFile(const std::string& path) {
    return kov::io::ReadInputFile(path, {kMaxSourceBytes, "the most a source may be"});
}

void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (path == "-") {
        kov::io::WriteStdout(bytes);
        kov::io::FlushStdout();
        return;
    }
    kov::io::WriteFileAtomically(path, bytes);
}

}  // namespace kovdata
