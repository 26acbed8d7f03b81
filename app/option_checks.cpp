/*
 * Builds CLI11 validators that accept a value only when from_chars consumes the whole text and the
 * number lies in [min, max], and otherwise return a message naming the range. ParseWholeNumber
 * holds the same rules for callers that parse the value themselves.
 */
#include "app/option_checks.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kov {

std::optional<std::uint64_t> ParseWholeNumber(const std::string& text, std::uint64_t min, std::uint64_t max) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or leading space and reports values past 2^64-1 as an error, so
    // "+5", " 5" and "99999999999999999999" fail; ptr != end rejects trailing text like "12x".
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

CLI::Validator WholeNumberFrom(std::uint64_t min, std::uint64_t max) {
    const std::string range = "a whole number from " + WithThousands(min) + " to " + WithThousands(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            if (ParseWholeNumber(text, min, max)) return {};
            return "'" + text + "' is not " + range;
        },
        range);
}

namespace {

std::string Plain(double x) {
    char text[32];
    // %g keeps the bounds plain: 600 prints as "600", 0.5 as "0.5".
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

}  // namespace

CLI::Validator SecondsFrom(double min, double max) {
    const std::string range = "seconds from " + Plain(min) + " to " + Plain(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, value);
            if (!text.empty() && ec == std::errc() && ptr == end && std::isfinite(value) && value >= min &&
                value <= max) {
                return {};
            }
            return "'" + text + "' is not a number of " + range;
        },
        range);
}

}  // namespace kov
