// The program's entry: shows ScreenImage, glides through it under the arrow keys while
// ModuleImage plays, and ends on Esc.
#ifndef KOV_VIEWER_VIEWER_H
#define KOV_VIEWER_VIEWER_H

#include <stdint.h>

// Shows `screen` (100 rows of 80 cells, 16,000 bytes) and plays `module` (a KOV module handed to
// StartModule in place); a null pointer stands for the program's own ScreenImage or ModuleImage.
// Never returns: ends the program with exit code 0.
[[noreturn]] void ViewerRun(const uint8_t* screen, const uint8_t* module);

// ViewerRun with the program's own picture and module.
[[noreturn]] void ViewerMain();

#endif
