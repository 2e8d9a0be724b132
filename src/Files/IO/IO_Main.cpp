#include "Files/IO/IO_Main.h"

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKey.h"

void IO_Init()
{
    IO_ResetState();
    VirtualKey_Init();
}

void IO_End()
{
    VirtualKey_Free();
}
