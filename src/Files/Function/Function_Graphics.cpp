#include "Files/Function/Function_Graphics.h"

#include "Files/Function/Function_Graphics_Draw.h"
#include "Files/Function/Function_Graphics_Family.h"

void InitGraphicFunctions()
{
    InitSpriteDrawFunctions();
    InitDrawFunctions();
    InitColourFunctions();
    InitGraphicDisplayFunctions();
    InitGraphicWindowFunctions();
    InitGraphicSurfaceFunctions();
}
