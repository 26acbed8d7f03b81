// The reports of `kov info`: what a module is, for people (text) and for scripts (JSON).
#ifndef KOV_APP_COMMANDS_INFO_REPORT_H
#define KOV_APP_COMMANDS_INFO_REPORT_H

#include <cstddef>
#include <string>

#include "format/module_info.h"

namespace kov {

// The length of one pass of the song, as the player on the simulated PC plays it.
struct PassLength {
    bool measured = false;  // false when the module is refused and was not played
    unsigned long ticks = 0;
    double seconds = 0;
    bool cut = false;  // the pass is longer than `limit_seconds`; ticks and seconds stop there
    double limit_seconds = 0;
};

// The most instruments a report lists, in the order of the file; the others are counted ("and N
// more", "instruments_left_out"). The player holds 31; a list may repeat numbers or go past 31,
// up to some 5,400 records in 64 KB. The rules broken are capped where they are found
// (MaxListedRules); the order list (255 entries), the patterns (32) and the effects (16) are
// bounded by the format.
inline constexpr std::size_t MaxListedInstruments = 64;
// The most lines of the description the text report shows (the JSON report carries it whole, as
// bytes): a description of 64 KB of line ends would otherwise take 14 bytes of report each.
inline constexpr std::size_t MaxListedDescriptionLines = 64;

std::string InfoText(const std::string& file, const ModuleInfo& info, const PassLength& pass);
std::string InfoJson(const std::string& file, const ModuleInfo& info, const PassLength& pass);

}  // namespace kov

#endif
