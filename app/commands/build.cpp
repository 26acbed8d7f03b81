// kov build SOURCE -o OUTPUT [--module | --picture]: a text source compiled as kovmodc and kovpicc
// compile them, a module's into a KOV module (.kov), a picture's into the 16,000 bytes of a text
// screen (.bin). Which of the two SOURCE is, its first written line tells (a module source opens
// with one of its headings, a picture source with a 'colour' line or a row); --module and
// --picture say it where the line cannot.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/module_input.h"
#include "app/io/atomic_file.h"
#include "app/io/input_file.h"
#include "app/io/output_path.h"
#include "format/module_source.h"
#include "format/picture_source.h"

namespace kov {

namespace {

enum class SourceKind { Unknown, Module, Picture };

struct BuildOptions {
    std::string source;
    std::string output;
    bool module = false;
    bool picture = false;
};

const io::OutputType ModuleOutputType{"a KOV module", {".kov"}, "standard output"};
const io::OutputType ScreenOutputType{"a 16,000-byte screen", {".bin"}, "standard output"};

// The words a module source's lines start with (format/module_source.cpp); a pattern's lines
// start with their number, and come after a 'pattern' heading.
constexpr std::array<std::string_view, 7> ModuleHeadings = {
    "speed", "rate", "description", "description-bytes", "instrument", "order", "pattern"};

SourceKind KindOf(std::string_view line) {
    if (line.empty()) return SourceKind::Unknown;
    if (line.front() == '|' || line.front() == ':') return SourceKind::Picture;
    const std::string_view word = line.substr(0, line.find_first_of(" \t\r"));
    if (word == "colour" || word == "color") return SourceKind::Picture;
    for (const std::string_view heading : ModuleHeadings) {
        if (word == heading) return SourceKind::Module;
    }
    return SourceKind::Unknown;
}

SourceKind ChooseKind(const BuildOptions& o, const std::string& text) {
    if (o.module) return SourceKind::Module;
    if (o.picture) return SourceKind::Picture;
    if (text.starts_with("KOV ")) {
        throw Failure(2, o.source +
                             ": is a KOV module already (it starts with \"KOV \"); kov build "
                             "compiles a module's or a picture's text source");
    }
    if (!IsSourceText(text)) {
        throw Failure(2, o.source + ": not a text source (it holds control bytes)");
    }
    int number = 0;
    const std::string_view line = FirstWrittenLine(text, number);
    const SourceKind kind = KindOf(line);
    if (kind != SourceKind::Unknown) return kind;
    const std::string said =
        line.empty() ? "it has no line but blanks and comments"
                     : "its first line, " + std::to_string(number) + ", starts with neither a " +
                           "module source's heading (speed, rate, description, instrument, "
                           "order, pattern) nor a picture source's 'colour' or row";
    throw Failure(2, o.source + ": cannot tell which source this is: " + said +
                         "; --module or --picture says it");
}

int RunBuild(const BuildOptions& o) {
    const std::string text =
        io::ReadInputFile(o.source, {MaxModuleSourceBytes, "the most a source may be"});
    const SourceKind kind = ChooseKind(o, text);
    io::CheckOutput(o.output, kind == SourceKind::Module ? ModuleOutputType : ScreenOutputType,
                    {o.source});
    std::vector<std::uint8_t> bytes;
    try {
        if (kind == SourceKind::Module) {
            bytes = kovdata::CompileModule(text, o.source);
        } else {
            const kovdata::Picture picture = kovdata::CompilePicture(text, o.source);
            bytes.assign(picture.begin(), picture.end());
        }
    } catch (const kovdata::SourceError& e) {
        throw Failure(2, e.what());
    }
    io::WriteOutputFile(o.output, bytes);
    return 0;
}

}  // namespace

CommandRun SetUpBuild(CLI::App& cmd) {
    auto o = std::make_shared<BuildOptions>();
    cmd.description(
        "Compile a module's text source into a KOV module (.kov), or a picture's into a "
        "16,000-byte screen (.bin), as data/README.md describes them");
    cmd.add_option("SOURCE", o->source, "The text source, at most 1 MiB (1,048,576 bytes)")
        ->type_name("FILE")
        ->required();
    cmd.add_option("-o,--output", o->output,
                   "The file to write: SONG.kov for a module, SCREEN.bin for a picture; - for "
                   "standard output")
        ->type_name("FILE")
        ->required();
    CLI::Option* module =
        cmd.add_flag("--module", o->module, "SOURCE is a module's source, whatever it starts with");
    cmd.add_flag("--picture", o->picture, "SOURCE is a picture's source, whatever it starts with")
        ->excludes(module);
    cmd.footer(
        "Examples:\n"
        "  kov build song.txt -o song.kov       # a module source into a module\n"
        "  kov build picture.txt -o screen.bin  # a picture source into a screen");
    return [o] { return RunBuild(*o); };
}

}  // namespace kov
