/*
 * Checks command-line text: whole numbers and seconds in a range, whose failure text names the
 * range in readable numbers, and --keys lists of frame and byte pairs. Each parse must take the
 * whole text through std::from_chars, so leading spaces, a plus sign or trailing characters are
 * refused.
 */
#include "app/commands/option_checks.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kov {

std::optional<std::uint64_t> ParseWholeNumber(const std::string& text, std::uint64_t min,
                                              std::uint64_t max) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // A value past 64 bits gives an error code; "1,000" stops at the comma, so ptr falls short of
    // end and it is refused.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

CLI::Validator WholeNumberFrom(std::uint64_t min, std::uint64_t max) {
    const std::string range =
        "a whole number from " + WithThousands(min) + " to " + WithThousands(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            // CLI11 takes an empty string as a pass; range is also the description shown in help.
            if (ParseWholeNumber(text, min, max)) return {};
            return "'" + text + "' is not " + range;
        },
        range);
}

namespace {

std::string Plain(double x) {
    char text[32];
    // %g keeps bounds short: 0.001 prints as "0.001", 3600 as "3600".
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
            // from_chars reads "inf" and "nan" as doubles; isfinite keeps them out.
            if (!text.empty() && ec == std::errc() && ptr == end && std::isfinite(value) &&
                value >= min && value <= max) {
                return {};
            }
            return "'" + text + "' is not a number of " + range;
        },
        range);
}

std::optional<std::vector<KeyEvent>> ParseKeyEvents(const std::string& text, std::string& error) {
    std::vector<KeyEvent> events;
    // An empty --keys means no events, not a fault.
    if (text.empty()) return events;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = text.find(',', pos);
        const std::string item =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const std::size_t colon = item.find(':');
        KeyEvent e{};
        unsigned byte = 0;
        const char* begin = item.data();
        const char* end = begin + item.size();
        // At least one frame digit before the colon and one or two hex digits after it, so the
        // byte never exceeds 0xFF: "120:1b" is frame 120, byte 0x1B.
        bool ok = colon != std::string::npos && colon > 0 && item.size() - colon - 1 >= 1 &&
                  item.size() - colon - 1 <= 2;
        if (ok) {
            const auto f = std::from_chars(begin, begin + colon, e.frame);
            const auto b = std::from_chars(begin + colon + 1, end, byte, 16);
            ok = f.ec == std::errc() && f.ptr == begin + colon && b.ec == std::errc() &&
                 b.ptr == end && e.frame <= MaxViewFrames;
        }
        if (!ok) {
            error = "key event '" + item + "' is not F:BB (F a frame number from 0 to " +
                    WithThousands(MaxViewFrames) + ", BB a hex byte)";
            return std::nullopt;
        }
        e.byte = static_cast<std::uint8_t>(byte);
        events.push_back(e);
        // A trailing comma gives an empty last item, which refuses the whole list.
        if (comma == std::string::npos) return events;
        pos = comma + 1;
    }
}

}  // namespace kov
