#include "Files/Physics/Physics_Main.h"

// stand-in: the physics kit is not in the runner yet, so it has no assertions to handle.
void Physics_InstallAssertHandler() {}
