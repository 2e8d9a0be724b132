#include "Files/Buffer/Buffer_Manager.h"

// Buffers are not in the runner yet: nothing is registered and the table is always empty.
void InitBufferFunctions() {}
void Buffer_FreeAll() {}
