#include "Files/Room/Room_Layers.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitLayerFunctions() {}
