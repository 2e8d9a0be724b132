#include "Files/Function/Kiko_Functions.h"

#include "Files/Function/Function_OS.h"

// The maker-prefixed built-ins come later; the operating-system family is registered here.
void InitKikoFunctions()
{
    InitOSFunctions();
}
