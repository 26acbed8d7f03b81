// The structural check of a module file, before it is handed to the player on the simulated PC.
//
// The player trusts a module beyond its signature and version, as the format intends. This check
// walks the file the way the player will and refuses what would make it read past the end of
// the file or loop forever: truncated sections, an order list with no entries, a jump at position
// 0, jumps past the end of the list or in a cycle, pattern numbers above 31, pattern offsets
// and line records past the end; and a tick that would take more than half the timer's period on
// the slowest PC the program runs on (format/tick_cost.h), which would leave the program too little
// of the processor to scroll and see Esc, or hang it. What the player plays in a defined way is let
// through (see "Module files" in the README).
#ifndef KOV_FORMAT_MODULE_CHECK_H
#define KOV_FORMAT_MODULE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The format's constants, MaxModuleSize among them.
#include "player/module.h"

namespace kov {

struct ModuleFault {
    std::size_t offset;  // byte offset in the file where the fault lies
    std::string what;
};

// nullopt when the player can be given the file: a well-formed module, or one the player itself
// refuses by its signature or version.
std::optional<ModuleFault> CheckModule(std::span<const std::uint8_t> bytes);

// What the player would refuse the module for without playing it (its first four bytes are not
// "KOV ", or its version byte is not 0x10); nullopt when both are right. For the commands that play
// a module as part of something else, where the player's own refusal would go unseen.
std::optional<ModuleFault> CheckSignatureAndVersion(std::span<const std::uint8_t> bytes);

}  // namespace kov

#endif
