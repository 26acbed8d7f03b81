// kovmodc: compiles the text form of a KOV module into module bytes.
//
//   kovmodc SOURCE OUTPUT
//
// Faults in the source are printed as "SOURCE:LINE: what is wrong"; the exit code is then 1
// and OUTPUT is left as it was.
#include <cstdio>
#include <string>

#include "file_io.h"
#include "module_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kovmodc SOURCE OUTPUT\n");
        return 2;
    }
    try {
        const std::string source = argv[1];
        kovdata::WriteFileAtomically(argv[2],
                                     kovdata::CompileModule(kovdata::ReadTextFile(source), source));
    } catch (const kovdata::SourceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
