// DIVIDE.COM, a test build of the DOS program: the player installed and a module playing at
// 50 Hz (interrupt 0x08 taken over, the timer fast), then a division by zero. The runtime must
// end the program with its run-time error code and still give back interrupt 0x08, the timer
// rate and interrupt 0.
#include <stdint.h>

#include "data/data.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"
#include "player/player.h"

// Both read and written at run time, so the division really happens; the divisor stays 0.
volatile uint16_t Divisor;
volatile uint16_t Quotient;

void ProgramMain() {
    InstallPlayer();
    // Only a started module has the timer at 50 Hz, which the program's end must then undo; any
    // other outcome ends the program with its status, which the test does not take for 200.
    const uint8_t status = StartModule(ModuleImage);
    if (status != 0) ExitProgram(status);
    DelayMs(300);  // let the interrupt run for a while
    Quotient = static_cast<uint16_t>(1000u / Divisor);
    // Not reached when the divide error ends the program; a program that gets here ends with
    // exit code 0, which the test takes as the fault not having been caught.
}
