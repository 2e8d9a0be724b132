/*
 * Gets batch room from the vertex builder, passing the struct's size as the vertex size; a layout
 * change in the structs therefore changes what is requested here.
 */
#include "Files/Graphics_API/Graphics_Support_Vertices.h"

#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

ColourVertex* AllocColourVertices(int32_t type, int32_t count)
{
    return reinterpret_cast<ColourVertex*>(GR_D3D_AllocVerts(type, GR_WhiteTexture(), sizeof(ColourVertex), count));
}

TexturedVertex* AllocTexturedVertices(int32_t type, int32_t count)
{
    return reinterpret_cast<TexturedVertex*>(GR_D3D_AllocVerts(type, GR_WhiteTexture(), sizeof(TexturedVertex), count));
}
