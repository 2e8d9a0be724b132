#include "Files/Function/Kiko_Functions.h"

#include "Files/Code/Code_Internal.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Kiko_Functions_Hash.h"

// The maker-prefixed built-ins come later; the operating-system family and the language runtime's
// internal functions are registered here.
void InitKikoFunctions()
{
    InitVirtualKeyFunctions();
    InitAppSurfaceFunctions();
    InitOSFunctions();
    InitHashFunctions();
    InitInternalFunctions();
}
