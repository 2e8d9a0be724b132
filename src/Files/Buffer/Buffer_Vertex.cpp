#include "Files/Buffer/Buffer_Vertex.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitVertexBufferFunctions() {}
