#include "Files/Physics/Physics_Main.h"

// The physics kit is not in the runner yet, so it has no assertions to handle.
void Physics_InstallAssertHandler() {}
