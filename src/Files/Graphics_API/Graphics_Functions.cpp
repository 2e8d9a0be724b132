#include "Files/Graphics_API/Graphics_Functions.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitMatrixFunctions() {}
void InitShaderFunctions() {}
