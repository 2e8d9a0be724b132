#include "Files/Function/Kiko_Functions.h"

#include "Files/Function/Function_InputRecord.h"
#include "Files/Function/Function_Internal.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Kiko_Functions_Hash.h"
#include "Files/Function/Kiko_Functions_Stubs.h"

// The deprecated in-app-purchase names first, then the family's working functions, the stubs of
// other platforms' names and at the end the language runtime's internal functions.
void InitKikoFunctions()
{
    InitIAPFunctions();
    InitVirtualKeyFunctions();
    InitInputRecordFunctions();
    InitAppSurfaceFunctions();
    InitOSFunctions();
    InitHashFunctions();
    InitVideoFunctions();
    InitPlatformStubFunctions();
    InitInternalFunctions();
}
