#include "Files/Variable/Variable_Global.h"

// Declared globals are not tracked by the runner yet.
void Variable_Global_InitTable() {}
