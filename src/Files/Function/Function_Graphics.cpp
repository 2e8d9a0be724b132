/*
 * Runs the registration of the whole graphics family, one group of built-ins after another, and
 * holds two helpers for them: one reorders pixel channels, the other turns a script value into
 * text.
 */
#include "Files/Function/Function_Graphics.h"

#include "Files/Function/Function_Graphics_Family.h"
#include "Files/Function/Function_Texture.h"

#include "Files/Code/Code_Text.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <utility>

void InitGraphicFunctions()
{
    InitSpriteDrawFunctions();
    InitShapeFunctions();
    InitTextDrawFunctions();
    InitSurfaceDrawFunctions();
    InitPrimitiveFunctions();
    InitDrawStateFunctions();
    InitColourFunctions();
    InitGraphicDisplayFunctions();
    InitFontQueryFunctions();
    InitSkeletonFrameFunctions();
    InitTextureQueryFunctions();
    InitSpriteInfoFunctions();
    InitTextMeasureFunctions();
    InitSkeletonFunctions();
    InitSurfaceFunctions();
    InitGraphicWindowFunctions();
}

void Graphics_SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return;
    // Widened before multiplying: 65536 by 65536 pixels would overflow a 32-bit product.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (uint8_t* pixel = pixels; pixel < pixels + count * 4; pixel += 4)
        std::swap(pixel[0], pixel[2]);
}

char* Graphics_ValueToNewText(const RValue* value, size_t capacity, char** out)
{
    char* block = static_cast<char*>(KK_ALLOC(capacity, false));
    // Needs a capacity of at least 1.
    block[0] = '\0';
    char* position = block;
    // Takes block and capacity by address, so both may have changed afterwards; only block is used
    // from here on.
    RValue_ToText(&position, &block, &capacity, value);
    block = static_cast<char*>(KK_REALLOC(block, std::strlen(block) + 1));
    *out = block;
    return block;
}
