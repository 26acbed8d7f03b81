// kovpicc: compiles the text form of the picture into the 16,000 bytes of a text screen.
//
//   kovpicc SOURCE OUTPUT
//
// Faults in the source are printed as "SOURCE:LINE: what is wrong"; the exit code is then 2
// and OUTPUT is left as it was. converter_main.h has the rest of the command line.
#include "data/tools/converter_main.h"
#include "format/picture_source.h"

namespace {

std::vector<uint8_t> CompileScreen(std::string_view text, const std::string& file) {
    const kovdata::Picture picture = kovdata::CompilePicture(text, file);
    return std::vector<uint8_t>(picture.begin(), picture.end());
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr kovdata::Converter Tool{
        "kovpicc",
        "Compiles the text form of the picture (SOURCE) into the 16,000 bytes of the text screen.",
        CompileScreen};
    return kovdata::RunConverter(Tool, argc, argv);
}
