/*
 * Brings up input state, virtual keys and the record file in turn, and later releases them.
 */
#include "Files/IO/IO_Main.h"

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/IO/IO_XInput.h"

void IO_Init()
{
    IO_ResetState();
    VirtualKey_Init();
    IO_OpenRecordFile();
}

void IO_End()
{
    VirtualKey_Free();
    XInput_Shutdown();
    IO_CloseRecordFile();
}
