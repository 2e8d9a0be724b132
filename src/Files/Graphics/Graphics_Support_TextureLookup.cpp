// stand-in: the texture table of texture ids and texture-page entries (built beside the primitives)
// answers here for the user primitive builder; until it exists no value names a texture.

#include "Files/Graphics/Graphics_Support_UserPrimitive.h"

bool GR_ResolvePrimitiveTexture(int64_t, PrimitiveTextureRef&)
{
    return false;
}
