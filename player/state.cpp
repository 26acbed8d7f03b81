#include "player/state.h"

// Zero-initialised static storage: all flags false, InstrumentTable empty, every channel 0.
PlayerState Player;
