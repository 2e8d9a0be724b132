#include "Files/Function/Kiko_Functions.h"

// The maker-prefixed built-ins are not in the runner yet.
void InitKikoFunctions() {}
