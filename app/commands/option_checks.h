// Command-line values checked with messages a person can read: the option, what it must be and
// the range in plain numbers ("--ticks: 'x' is not a whole number from 0 to 1,000,000").
#ifndef KOV_APP_COMMANDS_OPTION_CHECKS_H
#define KOV_APP_COMMANDS_OPTION_CHECKS_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/session/viewer_run.h"
#include "format/number_text.h"

namespace kov {

// Parses all of `text` as a whole number from `min` to `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseWholeNumber(const std::string& text, std::uint64_t min,
                                              std::uint64_t max);

// A whole number from `min` to `max`.
CLI::Validator WholeNumberFrom(std::uint64_t min, std::uint64_t max);
// A finite number of seconds from `min` to `max` (no "nan", no "inf").
CLI::Validator SecondsFrom(double min, double max);

// Parses --keys, "F:BB,F:BB,..." (F decimal, 0..MaxViewFrames, BB hex); on a malformed list,
// nullopt and `error` says why.
std::optional<std::vector<KeyEvent>> ParseKeyEvents(const std::string& text, std::string& error);

}  // namespace kov

#endif
