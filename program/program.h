// The program: the viewer with the picture and the module it is built with, and what attribute
// bit 7 of the picture's cells means. VIEWER.COM carries the project's own picture and module;
// a program made by `kov pack` carries the user's, and may keep bit 7 a bright background (iCE
// colours) instead of blink. The simulated PC runs the same code with what `kov` is given.
#ifndef KOV_PROGRAM_PROGRAM_H
#define KOV_PROGRAM_PROGRAM_H

#include <stdint.h>

#include "data/data.h"
#include "viewer/viewer.h"

struct ProgramContent {
    const uint8_t* screen;  // 100 rows of 80 cells (character, attribute): 16,000 bytes
    const uint8_t* module;  // a KOV module, handed to StartModule in place
    bool ice;               // attribute bit 7 selects backgrounds 8-15 instead of blinking
};

// What VIEWER.COM is built with: the picture and the module of data/, blink as mode 3 leaves it.
inline ProgramContent OwnContent() {
    return ProgramContent{ScreenImage, ModuleImage, false};
}

// Attribute bit 7 a bright background from now on, through every mode set, and blink back on at
// every end of the program (Esc, a run-time error), as DOS and the next program expect of mode 3.
void KeepBlinkOffToTheEnd();

// The program from its first step to its end: the viewer, which ends the program with exit code
// 0 on Esc. Inline, so that a program built without iCE colours carries no code for them.
[[noreturn]] inline void RunProgram(const ProgramContent& content) {
    if (content.ice) KeepBlinkOffToTheEnd();
    ViewerRun(content.screen, content.module);
}

// The DOS runtime's hand-over once it has started (each DOS program defines it).
void ProgramMain();

#endif
