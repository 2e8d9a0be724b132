#include "Files/Motion/Motion_Grid.h"

// Motion-planning grids are not in the runner yet, so there is nothing to free.
void MPGrid_FreeAll() {}
