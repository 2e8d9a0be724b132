#pragma once
// Lookups that the rest of the engine makes in the loaded extension packages.

#include <cstdint>

// Id of the first extension function of that name, in load order; -1 when none.
int32_t Extension_FindFunctionId(const char* name);
// Argument count declared for extension function id (without the 500000 offset); -100 when no
// loaded extension has that id.
int32_t Extension_GetFunctionArgCount(int32_t id);
// Prepares the loaded extension packages for the game; false when one cannot be prepared.
bool Extension_Prepare();
