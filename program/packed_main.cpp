// PACKED.COM, the template of `kov pack`: VIEWER.COM's program, laid out by packed.ld so that a
// picture, a module and the flag below can be written into the file.
#include <stdint.h>

#include "program/program.h"

// 1: the picture needs bright backgrounds (attribute bit 7 is not blink). Written into the file
// by the packer, which the compiler cannot see, hence volatile: it is read, never assumed. In
// initialised data, not in .bss, which the start-up clears.
extern "C" {
[[gnu::section(".data.KovPackedIce")]] volatile uint8_t KovPackedIce = 0;
}

void ProgramMain() {
    RunProgram(ProgramContent{ScreenImage, ModuleImage, KovPackedIce != 0});
}
