// Splitting a source line into words, for the picture and module converters.
#ifndef KOV_FORMAT_WORDS_H
#define KOV_FORMAT_WORDS_H

#include <string_view>
#include <vector>

namespace kovdata {

// The runs of characters between spaces and tabs.
inline std::vector<std::string_view> SplitWords(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

}  // namespace kovdata

#endif
