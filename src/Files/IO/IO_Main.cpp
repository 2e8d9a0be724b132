#include "Files/IO/IO_Main.h"

#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_XInput.h"

void IO_Init()
{
    IO_OpenRecordFile();
}

void IO_End()
{
    XInput_Shutdown();
    IO_CloseRecordFile();
}

void Gesture_FreeAll() {}
