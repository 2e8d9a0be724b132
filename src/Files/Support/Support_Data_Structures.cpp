#include "Files/Support/Support_Data_Structures.h"

// The data-structure tables are not in the runner yet, so there is nothing to free.
void DS_FreeAll() {}
