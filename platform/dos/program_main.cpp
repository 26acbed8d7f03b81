// VIEWER.COM: the runtime hands over to the viewer, which ends the program itself.
#include "platform/dos/runtime.h"
#include "viewer/viewer.h"

void ProgramMain() {
    ViewerMain();
}
