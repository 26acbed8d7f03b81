// The DOS program's runtime, as the rest of the real-mode code sees it: what start.S and
// platform_dos.cpp share, and the one function each program built on them provides.
#ifndef KOV_PLATFORM_DOS_RUNTIME_H
#define KOV_PLATFORM_DOS_RUNTIME_H

#include <stdint.h>

#include "platform/platform.h"

// The program's own first step, called once the runtime has started (delay calibrated, divide
// error handler in place). Returning from it ends the program with exit code 0.
void ProgramMain();

// The exit code of a program ended by a run-time error (a divide error).
constexpr uint8_t RuntimeErrorExitCode = 200;

// The interrupt 0 (divide error) vector that was in force when the program started; the runtime
// puts it back at the program's end.
FarPtr StartupDivideVector();

// The segment the program runs in (CS = DS = ES = SS).
uint16_t ProgramSegment();

#endif
