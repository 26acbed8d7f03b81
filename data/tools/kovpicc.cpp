// kovpicc: compiles the text form of the picture into the 16,000 bytes of a text screen.
//
//   kovpicc SOURCE OUTPUT
//
// Faults in the source are printed as "SOURCE:LINE: what is wrong"; the exit code is then 1
// and OUTPUT is left as it was.
#include <cstdio>
#include <string>
#include <vector>

#include "file_io.h"
#include "picture_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kovpicc SOURCE OUTPUT\n");
        return 2;
    }
    try {
        const std::string source = argv[1];
        const kovdata::Picture picture =
            kovdata::CompilePicture(kovdata::ReadTextFile(source), source);
        kovdata::WriteFileAtomically(argv[2], std::vector<uint8_t>(picture.begin(), picture.end()));
    } catch (const kovdata::SourceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
