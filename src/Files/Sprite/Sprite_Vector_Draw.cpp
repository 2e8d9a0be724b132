// Drawing of vector sprites: a timeline frame's display list through the vertex batcher, masks
// through the stencil buffer, each object's matrix and colour transform, and each shape's fills
// (solid, gradient, bitmap), lines and anti-alias fringes that fade to transparent at a constant
// width on screen.

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Vector.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Draws one frame of a vector sprite by turning its shapes into coloured or textured triangles.
// Sprite_DrawVector builds an ObjectContext, walks the display list and tracks open masks in the
// stencil buffer; DrawObject completes a copy of that context for one object, and DrawShape hands
// its subshapes to DrawFill and DrawLine. Both put transformed points into shared scratch arrays
// that EmitPart reads, so a part must be emitted before the next of its kind is transformed.
// Render and sampler states are saved on entry and put back at the end. The tiled variant repeats
// the same drawing over an area.
bool g_VectorAntiAlias = false;
// Fringe width in pixels, roughly: AntiAliasScale divides it by the pixels one vector unit covers,
// so doubling the level doubles the fringe.
float g_VectorAntiAliasLevel = 1.0f;

namespace {

constexpr float PIXELS_PER_UNIT = 0.05f;
// Vector coordinates run 20 to the pixel; this must stay the reciprocal of PIXELS_PER_UNIT, since
// the origin is scaled up by one and the whole drawing down by the other.
constexpr float UNITS_PER_PIXEL = 20.0f;
// The number of vertices a 16-bit triangle index can reach, and the capacity of each scratch array
// in points.
constexpr uint32_t MOST_VERTICES = 65536;

// Render and sampler state keys, and their values.
constexpr uint32_t RS_DEPTH_WRITE = 4;
constexpr uint32_t RS_COLOUR_WRITE = 24;
constexpr uint32_t RS_STENCIL_ENABLE = 25;
constexpr uint32_t RS_STENCIL_PASS = 28;
constexpr uint32_t RS_STENCIL_FUNCTION = 29;
constexpr uint32_t RS_STENCIL_REFERENCE = 30;
constexpr uint32_t SS_ADDRESS_U = 2;
constexpr uint32_t SS_ADDRESS_V = 3;
constexpr uint32_t CMP_EQUAL = 3;
constexpr uint32_t CMP_ALWAYS = 8;
constexpr uint32_t OP_KEEP = 1;
constexpr uint32_t OP_INCREMENT = 7;
constexpr uint32_t OP_DECREMENT = 8;
constexpr uint32_t ADDRESS_REPEAT = 0;
constexpr uint32_t ADDRESS_CLAMP = 1;

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// EmitPart writes these structs straight into batcher memory and passes 16 or 24 as the format, so
// their sizes must match those numbers exactly.
static_assert(sizeof(Vertex16) == 16 && sizeof(Vertex24) == 24);

// Positions transformed once per subshape, reused by every subshape: fill vertices and their
// fringe's outer positions, line vertices and theirs.
struct Scratch {
    float fill[MOST_VERTICES * 2];
    float fillOuter[MOST_VERTICES * 2];
    float line[MOST_VERTICES * 2];
    float lineOuter[MOST_VERTICES * 2];
};
// Four arrays of 131072 floats come to 2 MiB, too much to put on the stack, so they are allocated
// once on first use and kept. All callers share them, which rules out drawing vector sprites from
// two threads at once.
Scratch& TheScratch()
{
    static const std::unique_ptr<Scratch> scratch = std::make_unique<Scratch>();
    return *scratch;
}

struct Rgba {
    int32_t c[4];
};

// What every shape of one object is drawn with.
struct ObjectContext {
    const VectorSpriteData* data;
    const std::vector<TexturePageEntry*>* entries;
    Matrix m;
    // Fringe width in vector units, worked out per object so that it stays constant on screen; 0
    // when anti-aliasing is off.
    float aaScale;
    bool antiAlias;
    bool shaderTexturing;
    TexturePage* shaderPage;
    // The corner of frame entry 0 on its page, given to all vertices of solid parts while a shader
    // is sampling.
    float shaderU, shaderV;
    // The caller's colour as channels 0..255, lowest byte first and alpha last; fringe has the
    // same colour with alpha 0.
    Rgba draw, fringe;
    const VectorDisplayObject* object;
    float depth;
};

// Clamping comes before packing because the additive terms can push a channel below 0 or above
// 255, and the excess would spill into the neighbouring bytes.
uint32_t Pack(const int32_t c[4])
{
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i)
        packed |= static_cast<uint32_t>(std::clamp(c[i], 0, 255)) << (8 * i);
    return packed;
}

// Inner and outer colours of a solid fill or line of colour base, or of a textured fill (no base).
void FormColours(const ObjectContext& o, const uint32_t* base, uint32_t& inner, uint32_t& outer)
{
    // Each channel is multiplied by the draw colour, then by the object's multiplier, and only
    // then offset. The shifts divide by 256, not 255, so a base of 255 under a draw channel of 255
    // gives 65025 >> 8 = 254, and a multiplier of 256 leaves that unchanged.
    int32_t in[4], out[4];
    for (int i = 0; i < 4; ++i) {
        const int32_t mult = o.object->colourMultiply[i];
        int32_t t = o.draw.c[i], tOuter = o.fringe.c[i];
        if (base != nullptr) {
            const auto b = static_cast<int32_t>(*base >> (8 * i) & 0xFF);
            t = (b * o.draw.c[i]) >> 8;
            tOuter = (b * o.fringe.c[i]) >> 8;
        }
        in[i] = ((t * mult) >> 8) + o.object->colourAdd[i];
        // The fringe's draw alpha is 0, so its final alpha comes from antiAliasAdd alone; with 0
        // there the outer edge is fully transparent.
        out[i] = ((tOuter * mult) >> 8) + o.object->antiAliasAdd[i];
    }
    inner = Pack(in);
    outer = Pack(out);
}

// Applies only the 2D part of the matrix, with the translation in elements 12 and 13. Depth is
// left out here and written into each vertex by EmitPart.
void TransformPoints(const Matrix& m, const float* in, uint32_t count, float* out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float x = in[i * 2], y = in[i * 2 + 1];
        out[i * 2] = m.m[0] * x + m.m[4] * y + m.m[12];
        out[i * 2 + 1] = m.m[1] * x + m.m[5] * y + m.m[13];
    }
}

// Pushes each already transformed point outwards by its offset times s. An offset is a direction,
// so it goes through the rotation and scale of m but not its translation. Expects one offset pair
// for each of the count points.
void OuterPoints(const Matrix& m, const float* inner, const float* offsets, uint32_t count, float s, float* out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const float ox = offsets[i * 2], oy = offsets[i * 2 + 1];
        out[i * 2] = inner[i * 2] + s * (m.m[0] * ox + m.m[4] * oy);
        out[i * 2 + 1] = inner[i * 2 + 1] + s * (m.m[1] * ox + m.m[5] * oy);
    }
}

// Texture coordinates of an untransformed point: (x, y) through the 2D part of t.
struct UvMap {
    // When set, maps source points to page coordinates; when null, all points get the same u and
    // v, which is how solid parts are drawn through a shader's page.
    const Matrix* t = nullptr;
    float u = 0, v = 0; // constant coordinates when t is null

    void At(float x, float y, float& u0, float& v0) const
    {
        if (t == nullptr) {
            u0 = u;
            v0 = v;
            return;
        }
        u0 = t->m[0] * x + t->m[4] * y + t->m[12];
        v0 = t->m[1] * x + t->m[5] * y + t->m[13];
    }
};

// One part (fill or line) of a subshape, ready to emit.
struct PartGeometry {
    // Kept beside the transformed positions because texture coordinates are computed from the
    // original vector units.
    const float* source;    // untransformed vertices
    const float* offsets;   // per-vertex anti-alias offsets, or null
    const float* positions; // transformed
    const float* outer;     // fringe outer positions, or null
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* edges;
    // Left at 0 by the callers' initialisers and filled in by FormColours before emission.
    uint32_t inner, outerColour;
};

void Emit16(Vertex16*& out, const float* p, uint32_t index, uint32_t colour, float z)
{
    *out++ = {p[index * 2], p[index * 2 + 1], z, colour};
}

void Emit24(Vertex24*& out, const float* p, uint32_t index, uint32_t colour, float z, float u, float v)
{
    *out++ = {u, v, colour, p[index * 2], p[index * 2 + 1], z};
}

// The fringe and then the triangles of a part, in batcher-sized chunks; textured when page is set
// (uv gives the coordinates), else untextured.
void EmitPart(const PartGeometry& g, const ObjectContext& o, bool textured, TexturePage* page, const UvMap& uv,
              float aaScale)
{
    // The batch limit is divided by the vertices of a quad or triangle below, so that no primitive
    // is split between two allocations.
    const int32_t most = GR_D3D_GetMaxBatchVerts();
    const uint32_t format = textured ? 24 : 16;
    if (g.outer != nullptr && g.edges != nullptr && !g.edges->empty()) {
        // Edges are pairs of vertex indices, and each pair becomes a quad of two triangles, six
        // vertices. A limit of 1000, for example, gives chunks of 166 quads, or 996 vertices.
        const size_t pairs = g.edges->size() / 2;
        const auto chunk = static_cast<size_t>(most / 6);
        for (size_t first = 0; first < pairs; first += chunk) {
            const size_t n = std::min(chunk, pairs - first);
            uint8_t* bytes = GR_D3D_AllocVerts(PR_TRIANGLELIST, page, format, static_cast<int32_t>(n * 6));
            for (size_t e = first; e < first + n; ++e) {
                const uint32_t i = (*g.edges)[e * 2], j = (*g.edges)[e * 2 + 1];
                if (textured) {
                    auto* out = reinterpret_cast<Vertex24*>(bytes);
                    float ui, vi, uj, vj, uoi, voi, uoj, voj;
                    uv.At(g.source[i * 2], g.source[i * 2 + 1], ui, vi);
                    uv.At(g.source[j * 2], g.source[j * 2 + 1], uj, vj);
                    // The outer coordinates use the source point moved by the same scaled offset.
                    // As the matrix is linear apart from its translation, this is the point that
                    // OuterPoints placed on screen, so the texture runs on into the fringe without
                    // a jump.
                    uv.At(g.source[i * 2] + aaScale * g.offsets[i * 2],
                          g.source[i * 2 + 1] + aaScale * g.offsets[i * 2 + 1], uoi, voi);
                    uv.At(g.source[j * 2] + aaScale * g.offsets[j * 2],
                          g.source[j * 2 + 1] + aaScale * g.offsets[j * 2 + 1], uoj, voj);
                    // The quad is split along the diagonal from outer i to inner j, and the colour
                    // fades from the inner to the outer edge.
                    Emit24(out, g.positions, i, g.inner, o.depth, ui, vi);
                    Emit24(out, g.positions, j, g.inner, o.depth, uj, vj);
                    Emit24(out, g.outer, i, g.outerColour, o.depth, uoi, voi);
                    Emit24(out, g.outer, i, g.outerColour, o.depth, uoi, voi);
                    Emit24(out, g.positions, j, g.inner, o.depth, uj, vj);
                    Emit24(out, g.outer, j, g.outerColour, o.depth, uoj, voj);
                    // The write position is carried to the next edge; otherwise each quad would
                    // overwrite the first one of the chunk.
                    bytes = reinterpret_cast<uint8_t*>(out);
                } else {
                    auto* out = reinterpret_cast<Vertex16*>(bytes);
                    Emit16(out, g.positions, i, g.inner, o.depth);
                    Emit16(out, g.positions, j, g.inner, o.depth);
                    Emit16(out, g.outer, i, g.outerColour, o.depth);
                    Emit16(out, g.outer, i, g.outerColour, o.depth);
                    Emit16(out, g.positions, j, g.inner, o.depth);
                    Emit16(out, g.outer, j, g.outerColour, o.depth);
                    bytes = reinterpret_cast<uint8_t*>(out);
                }
            }
        }
    }
    const size_t triangles = g.triangles->size() / 3;
    const auto chunk = static_cast<size_t>(most / 3);
    for (size_t first = 0; first < triangles; first += chunk) {
        const size_t n = std::min(chunk, triangles - first);
        uint8_t* bytes = GR_D3D_AllocVerts(PR_TRIANGLELIST, page, format, static_cast<int32_t>(n * 3));
        // Triangles are written out as separate vertices, three per triangle, so the indices serve
        // only to look points up and are not sent to the batcher.
        const uint16_t* index = g.triangles->data() + first * 3;
        if (textured) {
            auto* out = reinterpret_cast<Vertex24*>(bytes);
            for (size_t k = 0; k < n * 3; ++k) {
                float u, v;
                uv.At(g.source[index[k] * 2], g.source[index[k] * 2 + 1], u, v);
                Emit24(out, g.positions, index[k], g.inner, o.depth, u, v);
            }
        } else {
            auto* out = reinterpret_cast<Vertex16*>(bytes);
            for (size_t k = 0; k < n * 3; ++k)
                Emit16(out, g.positions, index[k], g.inner, o.depth);
        }
    }
}

// A part in one colour (a solid fill or a line), through the shader's texture when it samples one.
void EmitSolidPart(PartGeometry& g, const ObjectContext& o, const uint32_t* colour)
{
    // Colours have to be formed first because EmitPart copies them into the vertices.
    FormColours(o, colour, g.inner, g.outerColour);
    EmitPart(g, o, o.shaderTexturing, o.shaderTexturing ? o.shaderPage : nullptr, UvMap{nullptr, o.shaderU, o.shaderV},
             o.aaScale);
}

// The page and source rectangle of a frame entry; null page when the entry or its texture is missing.
TexturePage* EntryPage(const ObjectContext& o, int32_t index, TexturePageEntry& entry)
{
    if (index < 0 || static_cast<size_t>(index) >= o.entries->size() || (*o.entries)[size_t(index)] == nullptr)
        return nullptr;
    // The entry is filled even when its texture turns out not to exist, so callers test the
    // returned page before using the rectangle.
    entry = TexturePageEntry_Read((*o.entries)[size_t(index)]);
    return GR_Texture_Exists(entry.texture) ? GR_Texture_GetTexture(entry.texture) : nullptr;
}

// The texture and coordinate matrix of a gradient or bitmap fill. False when the fill's frame
// entry has no texture (the rest of the group is skipped); page null when nothing is drawn.
bool TexturedFill(const ObjectContext& o, const VectorFillStyle& style, TexturePage*& page, Matrix& t)
{
    page = nullptr;
    if (style.kind == VECTOR_FILL_GRADIENT) {
        // Maps the gradient square of -16384..16384 to 0..1: 16384 / 32768 + 0.5 = 1 and -16384 /
        // 32768 + 0.5 = 0. The left matrix of a product applies first, so the fill's own matrix
        // acts before this one.
        Matrix g;
        Matrix::SetIdentity(g);
        g.m[0] = g.m[5] = 1.0f / 32768.0f;
        g.m[12] = g.m[13] = 0.5f;
        t = style.matrix * g;
        if (style.entryIndex >= 0) {
            TexturePageEntry e{};
            page = EntryPage(o, style.entryIndex, e);
            if (page == nullptr)
                return false;
            Matrix s;
            Matrix::SetIdentity(s);
            // Squeezes 0..1 into the entry's rectangle on its page. Taking one off the size keeps
            // the end of the ramp on the last texel: 256 texels at x 0 of a 1024 wide page end at
            // 255 / 1024.
            s.m[0] = static_cast<float>(e.width - 1) / static_cast<float>(page->width);
            s.m[5] = static_cast<float>(e.height - 1) / static_cast<float>(page->height);
            s.m[12] = static_cast<float>(e.x) / static_cast<float>(page->width);
            s.m[13] = static_cast<float>(e.y) / static_cast<float>(page->height);
            t = t * s;
        } else if (GR_Texture_Exists(style.textureId)) {
            page = style.page;
        }
        // Positions beyond the ends of a gradient must hold the end colour instead of starting the
        // ramp again.
        g_RenderStateManager.SetSamplerState(0, SS_ADDRESS_U, ADDRESS_CLAMP);
        g_RenderStateManager.SetSamplerState(0, SS_ADDRESS_V, ADDRESS_CLAMP);
        return true;
    }
    // With no bitmap the page stays null: nothing is filled, but the subshape's line and the rest
    // of the group are still drawn.
    if (style.bitmapIndex < 0)
        return true;
    const VectorItem& bitmap = o.data->items[size_t(style.bitmapIndex)];
    Matrix s;
    Matrix::SetIdentity(s);
    if (bitmap.entryIndex < 0) {
        if (!GR_Texture_Exists(bitmap.textureId) || bitmap.page == nullptr)
            return true;
        // A bitmap with its own texture fills the whole page, so dividing bitmap pixels by the
        // page size is enough.
        page = bitmap.page;
        s.m[0] = 1.0f / static_cast<float>(page->width);
        s.m[5] = 1.0f / static_cast<float>(page->height);
    } else {
        TexturePageEntry e{};
        page = EntryPage(o, bitmap.entryIndex, e);
        if (page == nullptr)
            return false;
        // The stored image may be smaller than the original, so bitmap pixels are first scaled by
        // stored over full size. With width 50, full width 100 and a page of 1000, pixel 100 maps
        // to 0.05, or 50 texels past e.x. The minimum of 1 avoids a division by zero.
        const float fw = std::max<float>(e.fullWidth, 1), fh = std::max<float>(e.fullHeight, 1);
        const float pw = static_cast<float>(page->width), ph = static_cast<float>(page->height);
        s.m[0] = (static_cast<float>(e.width) / fw) / pw;
        s.m[5] = (static_cast<float>(e.height) / fh) / ph;
        s.m[12] = static_cast<float>(e.x) / pw;
        s.m[13] = static_cast<float>(e.y) / ph;
    }
    t = style.matrix * s;
    // Modes 1 and 3 stretch the edge texels outwards; the other modes repeat the texture.
    const uint32_t address = style.mode == 1 || style.mode == 3 ? ADDRESS_CLAMP : ADDRESS_REPEAT;
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESS_U, address);
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESS_V, address);
    return true;
}

// Returns false when the rest of the style group is not drawn.
bool DrawFill(const ObjectContext& o, const VectorStyleGroup& group, const VectorSubshape& s, bool& skipLines)
{
    Scratch& scratch = TheScratch();
    const auto vertexCount = static_cast<uint32_t>(s.vertices.size() / 2);
    // Checked before transforming, as more points would overrun the scratch arrays. Returning true
    // with skipLines set drops this subshape's fill and line but lets the group go on.
    if (vertexCount > MOST_VERTICES) {
        DebugConsole.Output("SWF subshape has too many verts!!\n");
        skipLines = true;
        return true;
    }
    TransformPoints(o.m, s.vertices.data(), vertexCount, scratch.fill);
    const bool fringe = o.antiAlias && !s.fillOffsets.empty();
    if (fringe) {
        const auto offsetCount = static_cast<uint32_t>(s.fillOffsets.size() / 2);
        if (offsetCount > MOST_VERTICES) {
            DebugConsole.Output("SWF subshape has too many aa verts!!\n");
            skipLines = true;
            return true;
        }
        OuterPoints(o.m, scratch.fill, s.fillOffsets.data(), vertexCount, o.aaScale, scratch.fillOuter);
    }
    // A missing style skips only the fill; the line of the same subshape is still drawn.
    const VectorFillStyle* style = group.fillStyles[size_t(s.fillStyle)].get();
    if (style == nullptr)
        return true;
    PartGeometry g{s.vertices.data(),
                   fringe ? s.fillOffsets.data() : nullptr,
                   scratch.fill,
                   fringe ? scratch.fillOuter : nullptr,
                   &s.fillTriangles,
                   &s.fillEdges,
                   0,
                   0};
    if (style->kind == VECTOR_FILL_SOLID) {
        EmitSolidPart(g, o, &style->colour);
        return true;
    }
    TexturePage* page = nullptr;
    Matrix t;
    if (!TexturedFill(o, *style, page, t))
        return false;
    if (page == nullptr)
        return true;
    // No base colour here: the texture supplies it, and the vertices carry only the draw colour
    // and the object's transform.
    FormColours(o, nullptr, g.inner, g.outerColour);
    EmitPart(g, o, true, page, UvMap{&t}, o.aaScale);
    return true;
}

void DrawLine(const ObjectContext& o, const VectorStyleGroup& group, const VectorSubshape& s)
{
    Scratch& scratch = TheScratch();
    // Surplus line vertices are cut off at the scratch capacity, where DrawFill gives up the
    // subshape instead.
    const auto count = std::min<uint32_t>(static_cast<uint32_t>(s.lineVertices.size() / 2), MOST_VERTICES);
    TransformPoints(o.m, s.lineVertices.data(), count, scratch.line);
    const bool fringe = o.antiAlias && !s.lineOffsets.empty();
    if (fringe)
        OuterPoints(o.m, scratch.line, s.lineOffsets.data(), count, o.aaScale, scratch.lineOuter);
    PartGeometry g{s.lineVertices.data(),
                   fringe ? s.lineOffsets.data() : nullptr,
                   scratch.line,
                   fringe ? scratch.lineOuter : nullptr,
                   &s.lineTriangles,
                   &s.lineEdges,
                   0,
                   0};
    // 16-bit indices reach only the vertices kept.
    EmitSolidPart(g, o, &group.lineColours[size_t(s.lineStyle)]);
}

void DrawShape(const ObjectContext& o, const VectorItem& shape)
{
    for (const VectorStyleGroup& group : shape.groups)
        for (const VectorSubshape& s : group.subshapes) {
            bool skipLines = false;
            // The break leaves only the current group, so a fill without its texture also drops
            // this subshape's line and the group's later subshapes, while the next group is still
            // drawn.
            if (s.fillStyle >= 0 && !s.fillTriangles.empty() && !DrawFill(o, group, s, skipLines))
                break;
            if (!skipLines && s.lineStyle >= 0 && !s.lineTriangles.empty() && !s.lineVertices.empty())
                DrawLine(o, group, s);
        }
}

// The length in vector units that covers about the anti-alias level in pixels under m.
float AntiAliasScale(const Matrix& m, float depth)
{
    Matrix world, view, projection;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    // The full chain from vector units to clip space, so that scaling by the camera counts towards
    // the fringe width as well as the sprite's own scale.
    const Matrix f = m * world * view * projection;
    auto project = [&](float x, float y, float& px, float& py) {
        const float cx = f.m[0] * x + f.m[4] * y + f.m[8] * depth + f.m[12];
        const float cy = f.m[1] * x + f.m[5] * y + f.m[9] * depth + f.m[13];
        const float cw = f.m[3] * x + f.m[7] * y + f.m[11] * depth + f.m[15];
        // The perspective divide is left out when w is 0.
        px = cw != 0.0f ? cx / cw : cx;
        py = cw != 0.0f ? cy / cw : cy;
    };
    float x0, y0, x1, y1, x2, y2;
    // Projects the origin and one unit along each axis; only the differences are used, so
    // translation cancels out.
    project(0, 0, x0, y0);
    project(1, 0, x1, y1);
    project(0, 1, x2, y2);
    int32_t viewport[4];
    GR_GetViewport(viewport);
    const auto w = static_cast<float>(viewport[2]), h = static_cast<float>(viewport[3]);
    const float ax = (x1 - x0) * w, ay = (y1 - y0) * h, bx = (x2 - x0) * w, by = (y2 - y0) * h;
    // Normalised coordinates span 2 across the viewport, hence the half. If a unit moves 0.0001
    // across 1000 pixels, l is 0.5 * 0.1 = 0.05 pixels, and level 1 gives 1 / 0.05 = 20 units. The
    // longer axis is taken, and a matrix that collapses to nothing falls back to the plain level.
    const float l = 0.5f * std::max(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by));
    return l > 0.0f ? g_VectorAntiAliasLevel / l : g_VectorAntiAliasLevel;
}

// The context is taken by value so that the matrix, fringe scale and shader fields set for one
// object do not carry over to the next. Objects of kind 0 and items that are not shapes draw
// nothing.
void DrawObject(ObjectContext o, const VectorDisplayObject& object, const Matrix& overall, bool antiAlias)
{
    if (object.kind == 0)
        return;
    const VectorItem& item = o.data->items[object.itemIndex];
    o.object = &object;
    o.m = object.matrix * overall;
    o.antiAlias = antiAlias;
    o.aaScale = antiAlias ? AntiAliasScale(o.m, o.depth) : 0.0f;
    o.shaderTexturing = false;
    // Solid parts switch to the textured vertex format only when a shader is current and frame
    // entry 0 has a texture; otherwise they stay untextured.
    if (Shader_CurrentProgram() != nullptr && !o.entries->empty()) {
        TexturePageEntry e{};
        if (TexturePage* page = EntryPage(o, 0, e)) {
            o.shaderTexturing = true;
            o.shaderPage = page;
            o.shaderU = static_cast<float>(e.x) / static_cast<float>(page->width);
            o.shaderV = static_cast<float>(e.y) / static_cast<float>(page->height);
        }
    }
    if (item.kind == VECTOR_ITEM_SHAPE)
        DrawShape(o, item);
}

} // namespace

void Sprite_DrawVector(CSprite& sprite, int32_t frame, float xOrigin, float yOrigin, float x, float y, float xScale,
                       float yScale, float angle, uint32_t colour, float alpha)
{
    if (sprite.m_vector == nullptr || sprite.m_vector->items.empty() || sprite.m_vector->timeline == nullptr ||
        sprite.m_vector->timeline->frames.empty())
        return;
    const auto frameCount = static_cast<int32_t>(sprite.m_vector->timeline->frames.size());
    // Wraps any frame number into range. The remainder keeps the sign of the frame, so -1 of 10
    // frames stays -1 and becomes 9 below.
    frame %= frameCount;
    if (frame < 0)
        frame += frameCount;
    const VectorFrame& shown = sprite.m_vector->timeline->frames[size_t(frame)];

    RenderStateManager& states = g_RenderStateManager;
    const uint32_t savedKeys[] = {RS_STENCIL_REFERENCE, RS_STENCIL_ENABLE, RS_STENCIL_FUNCTION,
                                  RS_STENCIL_PASS,      RS_COLOUR_WRITE,   RS_DEPTH_WRITE};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i)
        saved[i] = states.GetRenderState(savedKeys[i]);
    const uint32_t savedU = states.GetSamplerState(0, SS_ADDRESS_U), savedV = states.GetSamplerState(0, SS_ADDRESS_V);
    // These indices follow the order of savedKeys, so a change to that list must be matched here.
    // Both values are needed again each time a mask has been drawn.
    const uint32_t colourWrite = saved[4], depthWrite = saved[5];

    ObjectContext o{};
    o.data = sprite.m_vector;
    o.entries = &sprite.m_frameEntries;
    o.depth = GR_GetDepth();
    const auto a = static_cast<int32_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
    o.draw = {{int32_t(colour & 0xFF), int32_t(colour >> 8 & 0xFF), int32_t(colour >> 16 & 0xFF), a}};
    o.fringe = {{o.draw.c[0], o.draw.c[1], o.draw.c[2], 0}};

    Matrix rotation;
    Matrix::SetRotationZ(rotation, angle);
    // Applied from left to right: origin to zero in vector units, scale to pixels, rotate, move to
    // (x, y). With origin 8 and scale 2, a point at 360 units lands (360 - 160) * 2 * 0.05 = 20
    // pixels from x before rotation.
    const Matrix overall = Matrix::Translation(-xOrigin * UNITS_PER_PIXEL, -yOrigin * UNITS_PER_PIXEL) *
                           Matrix::Scaling(xScale * PIXELS_PER_UNIT, yScale * PIXELS_PER_UNIT) * rotation *
                           Matrix::Translation(x, y);

    // Takes a mask away by drawing its shape again with decrement. It must cover the same pixels
    // as when it was added, so it is drawn without a fringe here too. Colour and depth writes are
    // off, and the caller sets the states for what follows.
    auto unmask = [&](const VectorDisplayObject& mask) {
        states.SetRenderState(RS_STENCIL_FUNCTION, CMP_ALWAYS);
        states.SetRenderState(RS_STENCIL_PASS, OP_DECREMENT);
        states.SetRenderState(RS_COLOUR_WRITE, 0);
        states.SetRenderState(RS_DEPTH_WRITE, 0);
        DrawObject(o, mask, overall, false);
    };
    // Masks still open. Each adds 1 to the stencil where it covers, so a pixel inside all of them
    // holds masks.size(), provided the buffer started at 0 there. The pointers refer to the
    // frame's own objects.
    std::vector<const VectorDisplayObject*> masks;
    masks.reserve(shown.objects.size());
    for (const VectorDisplayObject& object : shown.objects) {
        for (size_t i = 0; i < masks.size();) {
            // A mask applies up to and including its clipDepth: one with clipDepth 4 still clips
            // an object at depth 4 and is removed before one at depth 5.
            if (masks[i]->clipDepth >= object.depth) {
                ++i;
                continue;
            }
            unmask(*masks[i]);
            // The index is not advanced after an erase, because the next mask has moved into this
            // place.
            masks.erase(masks.begin() + static_cast<std::ptrdiff_t>(i));
            // Drawing goes on under the remaining masks, so the reference drops to their number.
            states.SetRenderState(RS_STENCIL_REFERENCE, static_cast<uint32_t>(masks.size()));
            states.SetRenderState(RS_STENCIL_FUNCTION, CMP_EQUAL);
            states.SetRenderState(RS_STENCIL_PASS, OP_KEEP);
            states.SetRenderState(RS_COLOUR_WRITE, colourWrite);
            states.SetRenderState(RS_DEPTH_WRITE, depthWrite);
        }
        const bool isMask = object.clipDepth > 0;
        // A mask marks the stencil only. The comparison is set to pass everywhere, so it counts
        // its whole shape and not just the part inside earlier masks; the equality test afterwards
        // yields the intersection.
        if (isMask) {
            masks.push_back(&object);
            states.SetRenderState(RS_STENCIL_ENABLE, 1);
            states.SetRenderState(RS_STENCIL_FUNCTION, CMP_ALWAYS);
            states.SetRenderState(RS_STENCIL_PASS, OP_INCREMENT);
            states.SetRenderState(RS_COLOUR_WRITE, 0);
            states.SetRenderState(RS_DEPTH_WRITE, 0);
        }
        if (masks.empty())
            states.SetRenderState(RS_STENCIL_ENABLE, 0);
        // Masks get no fringe, since its triangles would raise the stencil count too and widen the
        // clipped area.
        DrawObject(o, object, overall, g_VectorAntiAlias && !isMask);
        if (isMask) {
            // From here on only pixels inside every open mask pass: with two masks open the
            // reference is 2, and a pixel covered by one of them holds 1 and is rejected.
            states.SetRenderState(RS_STENCIL_REFERENCE, static_cast<uint32_t>(masks.size()));
            states.SetRenderState(RS_STENCIL_FUNCTION, CMP_EQUAL);
            states.SetRenderState(RS_STENCIL_PASS, OP_KEEP);
            states.SetRenderState(RS_COLOUR_WRITE, colourWrite);
            states.SetRenderState(RS_DEPTH_WRITE, depthWrite);
        }
    }
    // Masks that reach past the last object are undone as well, so that their counts do not remain
    // in the stencil buffer for later drawing.
    for (const VectorDisplayObject* mask : masks)
        unmask(*mask);

    for (int i = 0; i < 6; ++i)
        states.SetRenderState(savedKeys[i], saved[i]);
    // TexturedFill changes the address modes of stage 0 as it goes, so they are put back here.
    states.SetSamplerState(0, SS_ADDRESS_U, savedU);
    states.SetSamplerState(0, SS_ADDRESS_V, savedV);
}

void Sprite_DrawVectorTiled(CSprite& sprite, int32_t frame, float x, float y, float xScale, float yScale,
                            bool horizontal, bool vertical, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha)
{
    if (xScale == 0.0f || yScale == 0.0f)
        return;
    const float tw = std::fabs(xScale) * static_cast<float>(sprite.m_width);
    const float th = std::fabs(yScale) * static_cast<float>(sprite.m_height);
    // Distance from the tile's left or top edge to its origin. A mirrored tile measures from the
    // other side: width 10, origin 3 and scale -1 give -3 + 10 = 7.
    float ox = static_cast<float>(sprite.m_xOrigin) * xScale, oy = static_cast<float>(sprite.m_yOrigin) * yScale;
    if (ox < 0)
        ox += tw;
    if (oy < 0)
        oy += th;
    const float ax = horizontal ? areaLeft : 0.0f, ay = vertical ? areaTop : 0.0f;
    float px = x - ax - ox, py = y - ay - oy;
    // The double fmod brings negative values into 0..tw as well: -5 with a width of 32 becomes 27.
    // A width of 0 is skipped because fmod by zero gives NaN.
    if (tw > 0)
        px = std::fmod(std::fmod(px, tw) + tw, tw);
    if (th > 0)
        py = std::fmod(std::fmod(py, th) + th, th);
    // Along a tiled axis the first tile starts at or before the area's edge, and adding ox turns
    // that edge back into an origin position. With x 5, width 32 and both origin and area at 0,
    // the first tile starts at -27.
    const float x0 = (px > 0 ? px - tw : px) + ox + ax;
    const float y0 = (py > 0 ? py - th : py) + oy + ay;
    // An empty tile (a sprite of width or height 0) repeats nowhere: one copy in that direction.
    const int32_t columns = horizontal && tw > 0.0f ? static_cast<int32_t>(std::ceil(areaWidth / tw)) + 1 : 1;
    const int32_t rows = vertical && th > 0.0f ? static_cast<int32_t>(std::ceil(areaHeight / th)) + 1 : 1;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            Sprite_DrawVector(sprite, frame, static_cast<float>(sprite.m_xOrigin), static_cast<float>(sprite.m_yOrigin),
                              x0 + static_cast<float>(c) * tw, y0 + static_cast<float>(r) * th, xScale, yScale, 0.0f,
                              colour, alpha);
}
