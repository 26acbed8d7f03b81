// kovmodc: compiles the text form of a KOV module into module bytes.
//
//   kovmodc SOURCE OUTPUT
//
// Faults in the source are printed as "SOURCE:LINE: what is wrong"; the exit code is then 2
// and OUTPUT is left as it was. converter_main.h has the rest of the command line.
#include "data/tools/converter_main.h"
#include "format/module_source.h"

int main(int argc, char** argv) {
    static constexpr kovdata::Converter Tool{
        "kovmodc", "Compiles the text form of a KOV module (SOURCE) into the module's bytes.",
        kovdata::CompileModule};
    return kovdata::RunConverter(Tool, argc, argv);
}
