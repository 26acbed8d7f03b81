/*
 * Checks an output path named on the command line before any work is done, and throws a
 * kov::io::Error "cannot write 'PATH': REASON" through Refuse for the first problem it finds.
 * CheckOutput runs the checks in a fixed order: standard output, an empty name, one of the inputs
 * (by device and inode), a folder, then the extension. Extension and Choices only build the pieces
 * that the last message compares and names.
 */
#include "app/io/output_path.h"

#include <sys/stat.h>

#include <algorithm>

namespace kov::io {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw Error("cannot write '" + path + "': " + reason);
}

// The extension of the name's last part, lower case with its dot; empty when it has none (a dot
// that starts the name, as in ".kov", makes a hidden file, not an extension).
std::string Extension(const std::string& path) {
    // Only the last part of the path is searched for a dot, so "my.dir/song" has no extension.
    // "out/Song.WAV" gives name "Song.WAV", dot 4 and ext ".wav".
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// ".wav or .flac", ".png".
std::string Choices(const std::vector<std::string>& extensions) {
    std::string s;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // " or " goes before the last item and ", " before the others: {".wav", ".flac", ".ogg"}
        // gives ".wav, .flac or .ogg", and a single {".png"} gives ".png".
        if (i > 0) s += i + 1 == extensions.size() ? " or " : ", ";
        s += extensions[i];
    }
    return s;
}

}  // namespace

void RefuseInputAsOutput(const std::string& path, const std::vector<std::string>& inputs) {
    if (path == "-") return;
    struct stat out {};
    if (stat(path.c_str(), &out) != 0) return;  // not there yet (or unreachable): no input
    for (const std::string& input : inputs) {
        struct stat in {};
        if (input.empty() || stat(input.c_str(), &in) != 0) continue;
        if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            Refuse(path, input == path ? "it is the input; writing it would replace what is read"
                                       : "it is the input '" + input +
                                             "' (the same file); writing it would replace "
                                             "what is read");
        }
    }
}

void CheckOutput(const std::string& path, const OutputType& type,
                 const std::vector<std::string>& inputs) {
    if (path == "-") return;
    if (path.empty()) Refuse(path, "no file name");
    RefuseInputAsOutput(path, inputs);
    struct stat existing {};
    // A trailing '/' is refused even when no such folder exists. When stat fails, `existing` stays
    // zeroed and S_ISDIR is false, so a new file name passes.
    if (path.back() == '/' || (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))) {
        Refuse(path, "is a folder; name a file in it");
    }
    const std::string ext = Extension(path);
    if (std::find(type.extensions.begin(), type.extensions.end(), ext) != type.extensions.end()) {
        return;
    }
    const std::string named = ext.empty() ? "the name has no extension" : "the name says " + ext;
    Refuse(path, named + ", but what is written is " + type.what + ": name it " +
                     Choices(type.extensions) + ", or - for " + type.to_stdout);
}

}  // namespace kov::io
