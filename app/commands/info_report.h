// The reports of `kov info`: what a module is, for people (text) and for scripts (JSON).
#ifndef KOV_APP_COMMANDS_INFO_REPORT_H
#define KOV_APP_COMMANDS_INFO_REPORT_H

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

std::string InfoText(const std::string& file, const ModuleInfo& info, const PassLength& pass);
std::string InfoJson(const std::string& file, const ModuleInfo& info, const PassLength& pass);

}  // namespace kov

#endif
