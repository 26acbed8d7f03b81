// The checks every output named on the command line passes before any work is done: an output that
// is one of the command's own inputs, a folder, or a name whose extension says another type of file
// than the one written is refused at once, so that no input is ever replaced by what was made of it
// and no render of minutes ends in a refusal.
//
// "The same file" is judged as the kernel judges it: the same device and inode, found through
// symbolic links (stat, not lstat), so a hard link or a link to the input is the input. An output
// that does not exist yet is never an input. "-" (standard output) is never a file of these.
#ifndef KOV_APP_IO_OUTPUT_PATH_H
#define KOV_APP_IO_OUTPUT_PATH_H

#include <string>
#include <vector>

#include "app/io/error.h"

namespace kov::io {

// The type of file a command writes, as its messages name it.
struct OutputType {
    const char* what;                     // "a PNG picture"
    std::vector<std::string> extensions;  // lower case, with the dot: {".png"}; matched in any case
    const char* to_stdout;                // what "-" writes: "the PNG to standard output"
};

// Throws Error "cannot write 'PATH': it is the input 'INPUT' ..." when `path` names the same file
// as one of `inputs` (empty names in `inputs` are skipped, as are inputs that cannot be found).
void RefuseInputAsOutput(const std::string& path, const std::vector<std::string>& inputs);

// The whole check of a command's output, in this order: "-" passes; one of `inputs`
// (RefuseInputAsOutput); a folder, or a name that ends in '/' ("is a folder"); an extension that is
// not one of `type.extensions` ("... writes a PNG picture: name it .png, or - for ..."). Throws
// Error.
void CheckOutput(const std::string& path, const OutputType& type,
                 const std::vector<std::string>& inputs);

}  // namespace kov::io

#endif
