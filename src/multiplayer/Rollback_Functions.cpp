#include "multiplayer/Rollback_Functions.h"

// The family's built-ins are not in the runner yet: nothing is registered.
void InitRollbackFunctions() {}
