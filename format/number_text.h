// Numbers as messages print them.
#ifndef KOV_FORMAT_NUMBER_TEXT_H
#define KOV_FORMAT_NUMBER_TEXT_H

#include <cstdint>
#include <string>

namespace kov {

// 1234567 -> "1,234,567".
inline std::string WithThousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Inserts a comma before each full group of three counted from the right: "1234567" gets one
    // at 4, then one at 1.
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

}  // namespace kov

#endif
