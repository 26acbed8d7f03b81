// PACKED.COM, the template of `kov pack`: VIEWER.COM's program, laid out by packed.ld so that a
// picture, a module and the flag below can be written into the file.
#include <stdint.h>

#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

// 1: the picture needs bright backgrounds (attribute bit 7 is not blink). Written into the file
// by the packer, which the compiler cannot see, hence volatile: it is read, never assumed. In
// initialised data, not in .bss, which the start-up clears.
extern "C" {
[[gnu::section(".data.KovPackedIce")]] volatile uint8_t KovPackedIce = 0;
}

static ExitHook BlinkHookPredecessor;

// Every end of the program (Esc, a divide error) passes here: blink back on, as DOS and the next
// program expect of mode 3.
static void TurnBlinkBackOn() {
    SetExitHook(BlinkHookPredecessor);
    SetTextBlink(true);
}

void ProgramMain() {
    if (KovPackedIce != 0) {
        BlinkHookPredecessor = GetExitHook();
        SetExitHook(TurnBlinkBackOn);
        SetTextBlink(false);
    }
    ViewerMain();
}
