// The picture that the viewer's tests link in place of the program's own.
#ifndef KOV_TESTS_VIEWER_FIXTURE_H
#define KOV_TESTS_VIEWER_FIXTURE_H

#include <stdint.h>

namespace kovtest {

// Row r, column c: a letter naming the row, in a colour naming it too, on a background that
// changes with the column; the character 0xC4 (a line-drawing character) in column 79.
constexpr uint8_t FixtureChar(int r, int c) {
    return c == 79 ? 0xC4 : static_cast<uint8_t>('A' + r % 26);
}
constexpr uint8_t FixtureAttribute(int r, int c) {
    return static_cast<uint8_t>((r % 15 + 1) | ((c / 10) % 8) << 4);
}

}  // namespace kovtest

#endif
