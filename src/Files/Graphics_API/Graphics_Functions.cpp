#include "Files/Graphics_API/Graphics_Functions.h"

#include "Files/Graphics_API/Graphics_Functions_Family.h"
#include "Files/GameFile/GameFile_Version.h"

void InitMatrixFunctions()
{
    AddMatrixFunctions();
    AddGpuFlushFunctions();
    Lights_Reset();
    MatrixStack_Clear();
    // Games of the older format see none of the stack, state and light functions.
    if (!Runner_IsNewerGame())
        return;
    AddMatrixStackFunctions();
    AddGpuStateFunctions();
    AddLightFunctions();
}
