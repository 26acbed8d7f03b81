#include "program/program.h"

#include "platform/platform.h"

static ExitHook BlinkHookPredecessor;

// Every end of the program passes here.
static void TurnBlinkBackOn() {
    SetExitHook(BlinkHookPredecessor);
    SetTextBlink(true);
}

void KeepBlinkOffToTheEnd() {
    BlinkHookPredecessor = GetExitHook();
    SetExitHook(TurnBlinkBackOn);
    SetTextBlink(false);
}
