#include "Files/Function/Function_Graphics.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitGraphicFunctions() {}
