#include "Files/Function/Function_Graphics.h"

#include "Files/Function/Function_Graphics_Draw.h"

void InitGraphicFunctions()
{
    InitDrawFunctions();
}
