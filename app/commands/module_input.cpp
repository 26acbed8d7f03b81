#include "app/commands/module_input.h"

#include <cstdio>
#include <string_view>

#include "app/commands/command.h"
#include "app/io/input_file.h"
#include "app/session/module_memory.h"
#include "format/module_check.h"
#include "format/module_source.h"
#include "format/source_text.h"

namespace kov {

namespace {

constexpr std::string_view Signature = "KOV ";

// The first bytes of a file as a person can read them: printable ASCII as it is, anything else as
// \xNN (a 0 byte among them too, which a message could not carry).
std::string Shown(std::string_view bytes) {
    std::string s;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += ch;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            s += escaped;
        }
    }
    return s;
}

// "not a KOV module: its first four bytes are "\x89PNG", not "KOV "".
std::string NotAModule(std::string_view bytes) {
    const std::string first = bytes.size() < 4 ? "all its bytes are" : "its first four bytes are";
    return "not a KOV module: " + first + " \"" + Shown(bytes.substr(0, 4)) + "\", not \"KOV \"";
}

}  // namespace

// A 0 byte is in nearly every binary file's first bytes (a PNG's, a WAV's, an executable's), ESC in
// ANSI art, and other controls in a screen image's attributes; none is in a source.
bool IsSourceText(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && (c < '\t' || c > '\r')) return false;
    }
    return true;
}

std::string_view FirstWrittenLine(std::string_view text, int& number) {
    text = kovdata::WithoutByteOrderMark(text);
    number = 1;
    for (std::size_t pos = 0; pos < text.size(); ++number) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') return line.substr(first);
        pos = end + 1;
    }
    return {};
}

std::vector<std::uint8_t> ReadModuleFile(const std::string& path) {
    static_assert(MaxModuleSize == 65536, "the limit is written out in the message below");
    const std::string file =
        io::ReadInputFile(path, {MaxModuleSourceBytes,
                                 "the most a module's text source may be (a module is at most "
                                 "65,536)"});
    if (file.empty()) throw Failure(2, path + ": the file is empty");
    if (file.starts_with(Signature)) {
        if (file.size() > MaxModuleSize) {
            throw Failure(2, path + ": larger than " + io::GroupedDecimal(MaxModuleSize) +
                                 " bytes, the most a module can be");
        }
        return {file.begin(), file.end()};
    }
    if (!IsSourceText(file)) {
        throw Failure(2, path + ": " + NotAModule(file));
    }
    try {
        return kovdata::CompileModule(file, path);
    } catch (const kovdata::SourceError& e) {
        // A fault on the first line that says anything is as likely a file that is no source at
        // all: the message, kovmodc's own, says how the file was taken.
        int first = 0;
        FirstWrittenLine(file, first);
        if (e.line() == first) {
            throw Failure(2, std::string(e.what()) +
                                 " (read as a module's text source: the file does not start "
                                 "with \"KOV \", as a module does)");
        }
        throw Failure(2, e.what());
    }
}

std::optional<std::string> ModuleRefusal(std::span<const std::uint8_t> bytes) {
    // The player's own tests come first: a module it would not play is refused as that, whatever
    // else the check would say of bytes laid out for another version.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with(Signature)) return "offset 0: " + NotAModule(text);
    if (bytes.size() > ModuleVersionOffset && bytes[ModuleVersionOffset] != ModuleVersion) {
        char version[8];
        std::snprintf(version, sizeof version, "0x%02x", unsigned{bytes[ModuleVersionOffset]});
        return "offset " + std::to_string(ModuleVersionOffset) + ": the module's version is " +
               version + "; the player plays version 0x10 only";
    }
    if (const std::optional<ModuleFault> fault = CheckModule(bytes)) {
        return "offset " + std::to_string(fault->offset) + ": " + fault->what;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> LoadModuleForPlayer(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadModuleFile(path);
    if (const std::optional<std::string> refusal = ModuleRefusal(bytes)) {
        throw Failure(2, path + ": " + *refusal);
    }
    return ModuleMemory(bytes);
}

Failure PlayerRefused(const std::string& path, unsigned status) {
    return Failure(status == ModuleNoOpl ? 1 : 2, path + ": " + StartStatusReason(status));
}

Failure MachineFailed(const std::string& path, const MachineFault& fault) {
    if (dynamic_cast<const InterruptStorm*>(&fault) != nullptr) {
        return Failure(
            3, path +
                   ": the module's ticks leave the program too little of the processor; a PC "
                   "would hang or crawl (" +
                   fault.what() + ")");
    }
    return Failure(3, path + ": the simulated machine failed: " + fault.what());
}

}  // namespace kov
