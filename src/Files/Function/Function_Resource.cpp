#include "Files/Function/Function_Resource.h"

// No asset table is searchable by name yet.
int32_t Asset_FindByName(const char* /*name*/, int32_t* /*kind*/)
{
    return -1;
}

// The resource built-ins are not in the runner yet: nothing is registered.
void InitResourceFunctions() {}
