// The one reader of a module named on the command line, for every command that takes one (trace,
// render, play, view --module, info, dump, pack): a KOV module, or its text source compiled in
// memory as kovmodc compiles it, told apart by content.
//
// A file whose first four bytes are "KOV " is a module. Any other file that is text (no control
// byte but tab, the line ends and form feed) is read as a module source: its faults are the
// compiler's, "FILE:LINE: what is wrong". Anything else is not a module: "not a KOV module: its
// first four bytes are ...". Every refusal of the file is exit 2, with the same words from every
// command.
#ifndef KOV_APP_COMMANDS_MODULE_INPUT_H
#define KOV_APP_COMMANDS_MODULE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "app/session/machine_failure.h"

namespace kov {

// A module source: text a few times the module's 65,536 bytes at most, as kovmodc reads.
inline constexpr std::size_t MaxModuleSourceBytes = 1u << 20;

// Whether `bytes` are text as a person writes a source: no control byte but tab, the line ends and
// form feed.
bool IsSourceText(std::string_view bytes);

// The first line of a source that is neither blank nor a comment, without its indentation (and
// without a byte-order mark before it); `number` is its line number, counted from 1. Empty when
// there is none.
std::string_view FirstWrittenLine(std::string_view text, int& number);

// The module's bytes: the file's own, or its source compiled. Throws io::Error for a file that
// cannot be read, is not a plain file or is too large (65,536 bytes for a module, 1 MiB for a
// source), and Failure (exit 2) for an empty file, a file that is neither a module nor text, and a
// source with a fault. Nothing about the module's content is checked here (see ModuleRefusal).
std::vector<std::uint8_t> ReadModuleFile(const std::string& path);

// Why the player must not be given `bytes`, or nullopt: a signature other than "KOV ", a version
// other than 0x10, or what the structural check refuses; "offset N: what is wrong".
std::optional<std::string> ModuleRefusal(std::span<const std::uint8_t> bytes);

// ReadModuleFile, refused (Failure, exit 2: "FILE: offset N: ...") when ModuleRefusal says so;
// returns the module in the block the player reads (ModuleMemory).
std::vector<std::uint8_t> LoadModuleForPlayer(const std::string& path);

// The Failure for a start of the module at `path` that the player refused with `status`: without
// an OPL2 (kov trace --no-opl) exit 1, as the machine lacks what the run needs; anything else
// (which the checks above keep from happening) exit 2. Never the status number: it is the
// player's, not the person's.
Failure PlayerRefused(const std::string& path, unsigned status);

// The Failure (exit 3) for a run of the module at `path` that the simulated machine could not
// finish; an interrupt storm is told as what it is for a module: ticks longer than the timer's
// period, which would hang a PC.
Failure MachineFailed(const std::string& path, const MachineFault& fault);

}  // namespace kov

#endif
