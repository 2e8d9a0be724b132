#include "Files/Extension/Extension_Main.h"

// No extension package is loaded yet, so no name or id is known.
int32_t Extension_FindFunctionId(const char* /*name*/)
{
    return -1;
}

int32_t Extension_GetFunctionArgCount(int32_t /*id*/)
{
    return -100;
}

bool Extension_Prepare()
{
    return true;
}
