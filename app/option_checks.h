// Command-line values checked with messages a person can read: the option, what it must be and
// the range in plain numbers ("--ticks: 'x' is not a whole number from 0 to 1,000,000").
#ifndef KOV_APP_OPTION_CHECKS_H
#define KOV_APP_OPTION_CHECKS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "format/number_text.h"

namespace kov {

// Parses all of `text` as a whole number from `min` to `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseWholeNumber(const std::string& text, std::uint64_t min, std::uint64_t max);

// A whole number from `min` to `max`.
CLI::Validator WholeNumberFrom(std::uint64_t min, std::uint64_t max);
// A finite number of seconds from `min` to `max` (no "nan", no "inf").
CLI::Validator SecondsFrom(double min, double max);

}  // namespace kov

#endif
