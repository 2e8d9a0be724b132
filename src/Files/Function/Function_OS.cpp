/*
 * Starts the registration of six parts of the family in a fixed order and gives their built-ins
 * two shared helpers: an argument-count check that raises the error itself, and a hand-over of
 * allocated text.
 */
#include "Files/Function/Function_OS.h"

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_OS_Family.h"
#include "Platform/MemoryManager.h"

bool OS_HasArguments(int32_t argc, int32_t needed)
{
    if (argc >= needed)
        return true;
    KKError("Illegal argument count");
    return false;
}

void OS_SetTextAndFree(RValue* result, char* text)
{
    KKSetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

void InitOSFunctions()
{
    InitOSInputFunctions();
    InitOSSystemFunctions();
    InitOSUrlFunctions();
    InitOSMouseFunctions();
    InitOSInfoFunctions();
    InitOSCloudFunctions();
}
