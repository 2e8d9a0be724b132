#include "Files/IO/IO_Main.h"

// Input is not in the runner yet: it reads no device, records nothing and plays nothing back.
void IO_Init() {}
void IO_End() {}
void Gesture_FreeAll() {}
