#include "Files/Function/Function_Math.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitMathFunctions() {}
