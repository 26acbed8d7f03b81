#include "data/tools/converter_main.h"

#include <cstdio>
#include <exception>
#include <new>

#include "app/io/atomic_file.h"
#include "app/io/checked_stdout.h"
#include "app/io/cleanup_signals.h"
#include "app/io/input_file.h"
#include "app/io/output_path.h"
#include "app/io/printable_text.h"
#include "format/source_error.h"

namespace kovdata {

namespace {

// The largest source a converter reads. The program's own are some tens of kilobytes; a module
// of 32 full patterns written out cell by cell stays well under this.
constexpr std::size_t MaxSourceBytes = 1u << 20;

// Throws kov::io::Error naming the file when it cannot be read, is not a regular file or is
// larger than MaxSourceBytes.
std::string ReadTextFile(const std::string& path) {
    return kov::io::ReadInputFile(path, {MaxSourceBytes, "the most a source may be"});
}

void PrintUsage(const Converter& tool, std::FILE* to) {
    std::fprintf(to,
                 "usage: %s SOURCE OUTPUT\n"
                 "%s\n"
                 "OUTPUT - writes to standard output. SOURCE is read whole and may be at most %s "
                 "bytes.\n"
                 "Exit codes: 0 done; 2 a fault in the source (SOURCE:LINE: what is wrong), bad\n"
                 "usage, or a file that cannot be read or written (OUTPUT the same file as SOURCE\n"
                 "included), as kov's. OUTPUT is left as it was on any failure.\n",
                 tool.name, tool.summary, kov::io::GroupedDecimal(MaxSourceBytes).c_str());
}

// A message on standard error, made printable: the source's name and the text it quotes come from
// outside (see app/io/printable_text.h).
void Report(const Converter& tool, const char* message) {
    std::fprintf(stderr, "%s: %s\n", tool.name, kov::io::PrintableText(message).c_str());
}

int Convert(const Converter& tool, const std::string& source, const std::string& output) {
    try {
        kov::io::RefuseInputAsOutput(output, {source});
        kov::io::WriteOutputFile(output, tool.compile(ReadTextFile(source), source));
    } catch (const SourceError& e) {
        std::fprintf(stderr, "%s\n", kov::io::PrintableText(e.what()).c_str());
        return 2;
    } catch (const kov::io::Error& e) {
        Report(tool, e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", tool.name);
        return 2;
    } catch (const std::exception& e) {
        Report(tool, e.what());
        return 2;
    }
    return 0;
}

}  // namespace

int RunConverter(const Converter& tool, int argc, char** argv) {
    kov::io::InstallCleanupSignals();
    const std::string first = argc > 1 ? argv[1] : "";
    int code = 0;
    if (argc == 2 && (first == "--help" || first == "-h")) {
        PrintUsage(tool, stdout);
    } else if (argc != 3) {
        PrintUsage(tool, stderr);
        return 2;
    } else {
        code = Convert(tool, argv[1], argv[2]);
    }
    try {
        kov::io::FinishStdout();
    } catch (const kov::io::Error& e) {
        Report(tool, e.what());
        if (code == 0) code = 2;
    }
    return code;
}

}  // namespace kovdata
