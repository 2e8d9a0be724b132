/*
 * Draws the particles of a system one by one, working out each one's angle, size and position from
 * its own state and its type. The public entry points pick systems by id or by depth and hand them
 * to DrawInOrder, which turns the draw order into a slot range for ParticleSystem_DrawRange. There
 * a sprite takes precedence, then a replacement image from the game file, then the built-in shape
 * texture. Shape textures and image entries are kept in two tables indexed by shape, shared by all
 * systems.
 */
#include "Files/Particle/Particle_Draw.h"

#include "Files/Graphics_API/Graphics_ColourRoutines.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cmath>
#include <cstdlib>

namespace {
// Both depth searches start from this value and return it when no system qualifies, so a caller
// can use it as the end mark.
constexpr float kNoDepth = -1e9f;
constexpr float kDegreesToRadians = 0.017453292f;

TexturePage* s_shapeTextures[PARTICLE_SHAPE_COUNT] = {};
// The texture-page entries in the game file of the shapes it replaces, null for the others.
const uint8_t* s_shapeImages[PARTICLE_SHAPE_COUNT] = {};

// A shape's texture, made from its built-in image when a particle of the shape is first drawn.
TexturePage* ShapeTexture(int32_t shape)
{
    // A null result is not remembered as a failure: the next call for the shape tries again.
    if (s_shapeTextures[shape] == nullptr)
        s_shapeTextures[shape] = GR_CreateEmbeddedImageTexture(shape + 1);
    return s_shapeTextures[shape];
}

// A triangle wave over 16 phases, from -1 to 1: phase 0 gives -1, 4 gives 0, 8 gives 1 and 12
// gives 0 again. The phase must lie in 0 to 15, which the callers ensure with a remainder.
inline float Wiggle(int32_t phase)
{
    float w = static_cast<float>(phase) * 0.25f;
    if (w > 2.0f)
        w = 4.0f - w;
    return w - 1.0f;
}

// The quad of a built-in shape: centred on the truncated position, turned counter-clockwise on the
// screen by the angle.
void DrawShapeQuad(TexturePage* texture, float x, float y, float sx, float sy, float angle, uint32_t colour)
{
    auto* v = reinterpret_cast<TexturedVertex*>(GR_D3D_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr)
        return;
    const auto cx = static_cast<float>(static_cast<int32_t>(x)), cy = static_cast<float>(static_cast<int32_t>(y));
    // At scale 1 the quad is 64 pixels wide and high.
    const float left = -32.0f * sx, right = 32.0f * sx, top = -32.0f * sy, bottom = 32.0f * sy;
    float x1, y1, x2, y2, x3, y3, x4, y4; // top-left, top-right, bottom-right, bottom-left
    if (std::fabs(angle) < 0.0001f) {
        x1 = x4 = cx + left;
        x2 = x3 = cx + right;
        y1 = y2 = cy + top;
        y3 = y4 = cy + bottom;
    } else {
        const float a = angle * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
        // Screen y grows downwards, hence the signs of s. At 90 degrees the top-left offset (-32,
        // -32) becomes (-32, 32), the bottom-left corner: a counter-clockwise turn.
        const auto at = [&](float dx, float dy, float& ox, float& oy) {
            ox = cx + c * dx + s * dy;
            oy = cy - s * dx + c * dy;
        };
        at(left, top, x1, y1);
        at(right, top, x2, y2);
        at(right, bottom, x3, y3);
        at(left, bottom, x4, y4);
    }
    const float z = GR_GetDepth();
    v[0] = {0, 0, colour, x1, y1, z};
    v[1] = {1, 0, colour, x2, y2, z};
    v[2] = {1, 1, colour, x3, y3, z};
    // The quad is two triangles sharing the diagonal from top-left to bottom-right, so those two
    // corners are written twice.
    v[3] = v[2];
    v[4] = {0, 1, colour, x4, y4, z};
    v[5] = v[0];
}

bool DrawsAutomatically(const CParticleSystem* system)
{
    return system != nullptr && system->automaticDraw;
}

void DrawInOrder(const CParticleSystem* system)
{
    // The end is exclusive, so the backward walk ends at -1 to include slot 0. An empty system
    // starts at -1 too and draws nothing.
    if (system->oldestFirst)
        ParticleSystem_DrawRange(system, 0, system->particleCount, 1);
    else
        ParticleSystem_DrawRange(system, system->particleCount - 1, -1, -1);
}
} // namespace

// The loop ends only on meeting end exactly, so step must lead from start to end without jumping
// over it.
void ParticleSystem_DrawRange(const CParticleSystem* system, int32_t start, int32_t end, int32_t step)
{
    // Assumes normal blending on entry; the reset after the loop keeps that true for the next
    // call.
    bool additive = false;
    for (int32_t i = start; i != end; i += step) {
        const CParticle* p = system->particles[static_cast<size_t>(i)].get();
        if (p->lifetime <= 0)
            break;
        const CParticleType* t = ParticleType_Get(p->type);
        if (t == nullptr)
            continue;
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        // The shape is checked only when there is no sprite; the check also keeps the table
        // lookups below within bounds.
        if (sprite != nullptr ? sprite->m_numFrames <= 0 : (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT))
            break;
        // The seed shifts the phase so that particles of equal age do not wiggle together, and it
        // counts double for the angle. With age 5 and seed 3 the angle phase is 11, a factor of
        // 0.25, while the size phase is 8, a factor of 1.
        const float angle = p->angle + (t->angRelative ? Particle_Direction(*p) : 0.0f) +
                            Wiggle((p->age + 2 * p->seed) % 16) * t->angWiggle;
        const float size = p->size + Wiggle((p->age + p->seed) % 16) * t->sizeWiggle;
        const float sx = size * t->xScale, sy = size * t->yScale;
        if (t->additive != additive) {
            additive = t->additive;
            g_RenderStateManager.SetBlendMode(additive ? 1 : 0);
        }
        const float x = system->x + p->x, y = system->y + p->y;
        if (sprite != nullptr) {
            int32_t frame = p->frameOffset;
            if (t->animate && t->stretch)
                frame += p->lifetime > 0 ? sprite->m_numFrames * p->age / p->lifetime : 0;
            else if (t->animate)
                frame += p->age;
            Sprite_Draw(*sprite, static_cast<float>(frame), x, y, sx, sy, angle, static_cast<uint32_t>(p->colour),
                        p->alpha);
        } else if (const uint8_t* entry = s_shapeImages[t->shape]) {
            // This call takes the angle in radians, unlike the sprite and shape quad calls.
            GR_Texture_DrawTPE(const_cast<uint8_t*>(entry), 32, 32, x, y, sx, sy, angle * kDegreesToRadians,
                               static_cast<uint32_t>(p->colour), p->alpha);
        } else if (TexturePage* texture = ShapeTexture(t->shape)) {
            DrawShapeQuad(texture, x, y, sx, sy, angle, Colour_PackAlpha(static_cast<uint32_t>(p->colour), p->alpha));
        }
    }
    g_RenderStateManager.SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t id)
{
    if (const CParticleSystem* system = ParticleSystem_Get(id))
        DrawInOrder(system);
}

void ParticleSystem_DrawElement(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (DrawsAutomatically(system))
        DrawInOrder(system);
}

void ParticleSystem_DrawAtDepth(float depth)
{
    for (int32_t id = 0; id < ParticleSystem_SlotCount(); ++id) {
        const CParticleSystem* system = ParticleSystem_Get(id);
        // Empty slots are null and fail the first test. Systems that share a depth are drawn in
        // rising id order.
        if (DrawsAutomatically(system) && std::fabs(system->depth - depth) < 0.01f)
            DrawInOrder(system);
    }
}

float ParticleSystem_MaxDrawDepth()
{
    float best = kNoDepth;
    for (int32_t id = 0; id < ParticleSystem_SlotCount(); ++id) {
        const CParticleSystem* system = ParticleSystem_Get(id);
        if (DrawsAutomatically(system) && system->depth > best)
            best = system->depth;
    }
    return best;
}

float ParticleSystem_NextDrawDepthBelow(float depth)
{
    float best = kNoDepth;
    for (int32_t id = 0; id < ParticleSystem_SlotCount(); ++id) {
        const CParticleSystem* system = ParticleSystem_Get(id);
        // The strict comparison makes repeated calls advance: with depths 300, 100 and 50, passing
        // 300 gives 100, then 50, then the end mark.
        if (DrawsAutomatically(system) && system->depth < depth && system->depth > best)
            best = system->depth;
    }
    return best;
}

void Particles_CreateTextures()
{
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape)
        ShapeTexture(shape);
}

void Particles_FreeTextures()
{
    for (TexturePage*& texture : s_shapeTextures) {
        if (texture != nullptr)
            GR_D3D_FreeTexture(texture);
        // Cleared so that ShapeTexture makes a new texture on next use instead of returning the
        // freed one.
        texture = nullptr;
    }
}

void Particles_FindShapeImages()
{
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
        const EmbeddedImage* image = EMBI_FindByName(ParticleType_ShapeName(shape), true);
        s_shapeImages[shape] = image != nullptr ? image->entry : nullptr;
    }
}

void Particles_ForgetShapeImages()
{
    // The entries are only borrowed, so they are dropped without being freed; shapes then draw
    // with their built-in textures.
    for (const uint8_t*& entry : s_shapeImages)
        entry = nullptr;
}
