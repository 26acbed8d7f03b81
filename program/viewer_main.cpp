// VIEWER.COM: the runtime hands over to the program with the picture and module it carries.
#include "program/program.h"

void ProgramMain() {
    RunProgram(OwnContent());
}
