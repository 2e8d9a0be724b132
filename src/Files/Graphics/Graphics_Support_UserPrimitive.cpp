/*
 * Gathers the vertices of one primitive in a static buffer and hands them to the back end in a
 * single copy. Beginning empties the buffer and fixes the kind and texture, the vertex calls
 * append through one shared helper, and ending asks for space only when at least one primitive can
 * be formed. All callers share the one buffer, so a second begin discards what the first had
 * gathered.
 */
#include "Files/Graphics/Graphics_Support_UserPrimitive.h"

#include "Files/Code/Code_Error.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_ColourPacking.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cstring>

namespace {

// Values up to this are texture ids; larger ones name texture-page entries.
constexpr int64_t LARGEST_TEXTURE_ID = 16384;

struct PrimitiveBuilder {
    int32_t kind = 0;
    PrimitiveTextureRef texture;
    bool textured = false;
    int32_t count = 0;
    TexturedVertex vertices[GR_PRIMITIVE_MAX_VERTICES];
} s_builder;

void AddVertex(float x, float y, float u, float v, uint32_t colour)
{
    PrimitiveBuilder& b = s_builder;
    if (b.count >= GR_PRIMITIVE_MAX_VERTICES)
        return;
    // The placement turns coordinates on the entry into coordinates on its page. With a crop width
    // of 64, an entry at x 128 and a page width of 256, u = 0.5 becomes (32 + 128) / 256 = 0.625.
    if (b.texture.isPageEntry) {
        u = (b.texture.cropWidth * u + b.texture.entryX) / b.texture.pageWidth;
        v = (b.texture.cropHeight * v + b.texture.entryY) / b.texture.pageHeight;
    }
    b.vertices[b.count++] = {u, v, colour, x, y, GR_GetDepth()};
}

uint32_t VertexColour(uint32_t colour, double alpha)
{
    return Colour_WithAlpha(colour, Colour_FromAlpha(static_cast<float>(alpha)));
}

// Leftover vertices do not count: five make one triangle in a list but three in a strip. An empty
// strip or fan gives a negative number, so the caller tests for zero or less.
int32_t PrimitivesFormed(int32_t kind, int32_t count)
{
    switch (kind) {
    case PR_POINTLIST:
        return count;
    case PR_LINELIST:
        return count / 2;
    case PR_LINESTRIP:
        return count - 1;
    case PR_TRIANGLELIST:
        return count / 3;
    case PR_TRIANGLESTRIP:
    case PR_TRIANGLEFAN:
        return count - 2;
    default:
        return 0;
    }
}

} // namespace

bool GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture)
{
    PrimitiveBuilder& b = s_builder;
    b.kind = kind;
    b.count = 0;
    // Clearing the reference keeps an earlier page entry from remapping the coordinates of this
    // primitive.
    b.texture = PrimitiveTextureRef{};
    b.textured = false;
    if (texture == -1)
        return true;
    // A value that names no texture is refused: script values are never taken as addresses.
    if (!GR_ResolvePrimitiveTexture(texture, b.texture) || (texture <= LARGEST_TEXTURE_ID && b.texture.isPageEntry)) {
        b.texture = PrimitiveTextureRef{};
        KKError("Illegal texture supplied.");
        return false;
    }
    b.textured = true;
    return true;
}

void GR_Draw_Vertex(float x, float y)
{
    AddVertex(x, y, 0, 0, g_DrawColour);
}

void GR_Draw_VertexColour(float x, float y, uint32_t colour, double alpha)
{
    AddVertex(x, y, 0, 0, VertexColour(colour, alpha));
}

void GR_Draw_VertexTexture(float x, float y, float u, float v)
{
    AddVertex(x, y, u, v, g_DrawColour);
}

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha)
{
    AddVertex(x, y, u, v, VertexColour(colour, alpha));
}

void GR_Draw_PrimitiveEnd()
{
    PrimitiveBuilder& b = s_builder;
    if (b.kind < PR_POINTLIST || b.kind > PR_TRIANGLEFAN || PrimitivesFormed(b.kind, b.count) <= 0)
        return;
    // The vertices are copied only when space was granted. The count stays as it is afterwards, so
    // it can still be read until the next begin.
    TexturePage* texture = b.textured ? b.texture.texture : GR_WhiteTexture();
    uint8_t* out = GR_D3D_AllocVerts(b.kind, texture, sizeof(TexturedVertex), b.count);
    if (out != nullptr)
        std::memcpy(out, b.vertices, sizeof(TexturedVertex) * static_cast<size_t>(b.count));
}

int32_t GR_Draw_PrimitiveVertexCount()
{
    return s_builder.count;
}
