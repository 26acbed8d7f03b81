// The viewer: shows a picture, glides through it under the arrow keys while a module plays, and
// ends the program on Esc. What picture and module are the program's choice (program/).
#ifndef KOV_VIEWER_VIEWER_H
#define KOV_VIEWER_VIEWER_H

#include <stdint.h>

// Shows `screen` (100 rows of 80 cells, 16,000 bytes) and plays `module` (a KOV module handed to
// StartModule in place). Never returns: ends the program with exit code 0.
[[noreturn]] void ViewerRun(const uint8_t* screen, const uint8_t* module);

#endif
