// The program's entry: shows ScreenImage, glides through it under the arrow keys while
// ModuleImage plays, and ends on Esc.
#ifndef KOV_VIEWER_VIEWER_H
#define KOV_VIEWER_VIEWER_H

// Never returns: ends the program with exit code 0.
[[noreturn]] void ViewerMain();

#endif
