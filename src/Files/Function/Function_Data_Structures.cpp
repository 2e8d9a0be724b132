#include "Files/Function/Function_Data_Structures.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitDSFunctions() {}
