// A known picture and a silent module in place of the program's own, for the viewer's tests.
#include "data/data.h"
#include "viewer_fixture.h"

using kovtest::FixtureAttribute;
using kovtest::FixtureChar;

#define CELL(r, c) FixtureChar(r, c), FixtureAttribute(r, c)
#define CELLS10(r, c)                                                                           \
    CELL(r, c), CELL(r, c + 1), CELL(r, c + 2), CELL(r, c + 3), CELL(r, c + 4), CELL(r, c + 5), \
        CELL(r, c + 6), CELL(r, c + 7), CELL(r, c + 8), CELL(r, c + 9)
#define ROW(r)                                                                                     \
    CELLS10(r, 0), CELLS10(r, 10), CELLS10(r, 20), CELLS10(r, 30), CELLS10(r, 40), CELLS10(r, 50), \
        CELLS10(r, 60), CELLS10(r, 70)
#define ROWS10(r)                                                                               \
    ROW(r), ROW(r + 1), ROW(r + 2), ROW(r + 3), ROW(r + 4), ROW(r + 5), ROW(r + 6), ROW(r + 7), \
        ROW(r + 8), ROW(r + 9)

const uint8_t ScreenImage[16000] = {ROWS10(0),  ROWS10(10), ROWS10(20), ROWS10(30), ROWS10(40),
                                    ROWS10(50), ROWS10(60), ROWS10(70), ROWS10(80), ROWS10(90)};

// Speed 4 at 50 ticks a second, no instruments, one order entry naming pattern 0, which has no
// line records: it plays silence.
const uint8_t ModuleImage[21 + 64] = {
    'K', 'O', 'V', ' ', 'b', 'y',  ' ',  'V',  'E',  'L', 'N',
    'O', 'R', 'A', '!', '!', 0x10, 0x04, 0x00, 0x01, 0x00};  // the pattern offset table: zeros
const uint16_t ModuleImageSize = sizeof ModuleImage;
