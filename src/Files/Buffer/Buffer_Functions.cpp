#include "Files/Buffer/Buffer_Functions.h"

// The buffer built-ins are not in the runner yet: nothing is registered.
void InitBufferFunctions() {}
