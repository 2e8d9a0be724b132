#include "Files/Path/Path_Main.h"

// Paths are not in the runner yet, so the list is always empty.
void Path_Reset() {}
