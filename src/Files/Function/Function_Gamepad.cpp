#include "Files/Function/Function_Gamepad.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitGamepadFunctions() {}
