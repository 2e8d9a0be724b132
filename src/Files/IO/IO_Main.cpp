#include "Files/IO/IO_Main.h"

#include "Files/IO/IO_XInput.h"

// Recording and playback are not in the runner yet: nothing is recorded or played back.
void IO_Init() {}
void IO_End()
{
    XInput_Shutdown();
}
void Gesture_FreeAll() {}
