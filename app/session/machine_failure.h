// How a session's run of the simulated PC can fail, for the commands that report it.
#ifndef KOV_APP_SESSION_MACHINE_FAILURE_H
#define KOV_APP_SESSION_MACHINE_FAILURE_H

#include "platform/sim/machine.h"

namespace kov {

// The simulated program did what would crash or hang a real PC (a jump to no code, idling with
// interrupts off, ...).
using MachineFault = sim::MachineFault;
// A MachineFault of its own kind: timer interrupts whose handler outlasts the timer's period, so
// that the program never ran again.
using InterruptStorm = sim::InterruptStorm;

}  // namespace kov

#endif
