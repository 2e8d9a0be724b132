// The physics particle functions: particles and groups of the room world's particle system, their
// settings, exports into buffers and drawing with a sprite.
#include "Files/Function/Function_Physics_Family.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_FunctionPadded.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Host/Physics/PhysicsKit_Check.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {
using host::PhysVec;

// The world for a particle function, or null after "<name>() The current room does not have a
// physics world representation".
CPhysicsWorld* World(const char* name)
{
    // The temporary string lives until the end of the full expression, so the pointer from c_str
    // stays valid during the call but must not be kept after it.
    return PhysicsFunction_World((std::string(name) + "() ").c_str());
}

PhysParticleSystem& Particles(CPhysicsWorld* world)
{
    return world->Particles();
}

// A colour integer and an alpha as particle colour bytes: the alpha byte is the low 8 bits of alpha x 255
// truncated, so 2 gives 254; a value past any integer (or not a number) gives 0.
PhysParticleColour Colour(uint32_t colour, float alpha)
{
    // Red is in the low byte of the integer: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
    return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
            static_cast<uint8_t>((colour >> 16) & 0xFF), static_cast<uint8_t>(Double_TruncToInt32(alpha * 255.0f))};
}

// Turns a group id, which is an index into the world's slots, into its group. An id out of range
// gives null, and so does a slot that is empty, so callers handle both with one test.
PhysParticleGroup* Group(CPhysicsWorld* world, int32_t id)
{
    if (id < 0 || id >= static_cast<int32_t>(world->m_particleGroups.size()))
        return nullptr;
    return world->m_particleGroups[static_cast<size_t>(id)];
}

void F_Create(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The arguments are read in order before the world is looked up: flags, position and velocity
    // in 1 to 4, colour, alpha and category.
    const uint32_t flags = KKGetUint32(args, 0);
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = KKGetFloat(args, i + 1);
    const uint32_t colour = KKGetUint32(args, 5);
    const float alpha = KKGetFloat(args, 6);
    const int32_t category = KKGetInt32(args, 7);
    CPhysicsWorld* world = World("physics_particle_create");
    if (world == nullptr)
        return;
    const float s = world->m_scale;
    PhysParticleDef def;
    def.flags = flags;
    // Position and velocity are both scaled, since a velocity is a length per unit of time. At a
    // scale of 0.1 a speed of 50 is stored as 5.
    def.position = {v[0] * s, v[1] * s};
    def.velocity = {v[2] * s, v[3] * s};
    def.colour = Colour(colour, alpha);
    def.user = category;
    // The result is what CreateParticle returns, the index that the other particle functions take.
    RValue_SetNumber(result, Particles(world).CreateParticle(def));
}

void F_Delete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (CPhysicsWorld* world = World("physics_particle_delete"))
        Particles(world).DestroyParticle(index);
}

void F_DeleteCircle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    const float r = KKGetFloat(args, 2);
    CPhysicsWorld* world = World("physics_particle_delete_region_circle");
    if (world == nullptr)
        return;
    host::PhysShape circle;
    // The absolute value lets a negative radius act like a positive one. The shape's kind is left
    // at its default, while the box and the polygon below set theirs.
    circle.radius = std::fabs(r * world->m_scale);
    Particles(world).DestroyInShape(circle, {x * world->m_scale, y * world->m_scale}, 0.0f);
}

void F_DeleteBox(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = KKGetFloat(args, i);
    CPhysicsWorld* world = World("physics_particle_delete_region_box");
    if (world == nullptr)
        return;
    const float s = world->m_scale;
    host::PhysShape box;
    box.kind = host::PHYS_POLYGON;
    // The third and fourth arguments are half extents. At a scale of 0.1 the arguments 100, 100,
    // 20, 10 give corners from (-2, -1) to (2, 1) around the point (10, 10). Taking absolute
    // values keeps the corners in the same winding order whatever the signs.
    const float w = std::fabs(v[2] * s);
    const float h = std::fabs(v[3] * s);
    box.points = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    Particles(world).DestroyInShape(box, {v[0] * s, v[1] * s}, 0.0f);
}

void F_DeletePoly(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    CPhysicsWorld* world = World("physics_particle_delete_region_poly");
    if (world == nullptr)
        return;
    // The list is looked up only after the world, so without a world that error comes first.
    CDS_List* list = GetDsList(id); // raises "Data structure with index does not exist." when absent
    if (list == nullptr)
        return;
    host::PhysShape polygon;
    polygon.kind = host::PHYS_POLYGON;
    // The list holds x and y in turn, so two entries make a point and an odd last entry is
    // ignored: 5 entries give 2 points. At most 8 points are used, so 20 entries give 8.
    const int32_t points = std::min(list->Size() / 2, 8);
    for (int32_t i = 0; i < points; ++i)
        polygon.points.push_back({static_cast<float>(RValue_ToReal(list->Get(2 * i))) * world->m_scale,
                                  static_cast<float>(RValue_ToReal(list->Get(2 * i + 1))) * world->m_scale});
    // The points are already room positions in world units, so the shape is applied with no offset
    // and no angle.
    Particles(world).DestroyInShape(polygon, {}, 0.0f);
}

void F_SetFlags(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    const uint32_t flags = KKGetUint32(args, 1);
    // The index refers to the particle system's own arrays, the same numbering that
    // F_SetCategoryFlags and Export walk through.
    if (CPhysicsWorld* world = World("physics_particle_set_flags"))
        Particles(world).SetParticleFlags(index, flags);
}

void F_SetCategoryFlags(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t category = KKGetInt32(args, 0);
    const uint32_t flags = KKGetUint32(args, 1);
    CPhysicsWorld* world = World("physics_particle_set_category_flags");
    if (world == nullptr)
        return;
    PhysParticleSystem& particles = Particles(world);
    // Category 0 selects all particles, so it can't be used to pick out just those whose own
    // category is 0.
    for (int32_t i = 0; i < particles.Count(); ++i)
        if (category == 0 || particles.UserData()[static_cast<size_t>(i)] == category)
            particles.SetParticleFlags(i, flags);
}

void F_Count(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The -1 remains when there is no world, which tells that case apart from a system with 0
    // particles.
    RValue_SetNumber(result, -1.0);
    if (CPhysicsWorld* world = World("physics_particle_count"))
        RValue_SetNumber(result, Particles(world).Count());
}

// Writes the selected fields of particles [start, end) at the buffer's position, which it keeps.
void Export(CPhysicsWorld* world, int64_t start, int64_t end, int32_t bufferId, uint32_t flags)
{
    // The buffer is checked before the range, so a bad buffer index raises its error even when
    // there is nothing to export.
    IBuffer* buffer = GetIBuffer(bufferId);
    if (buffer == nullptr)
        return KKError("Illegal Buffer Index");
    const PhysParticleSystem& particles = Particles(world);
    // A range that doesn't fit is dropped as a whole, not cut to size, and without an error. An
    // empty system always ends here, as a start of 0 is then not below the count.
    if (start < 0 || start >= particles.Count() || end < start || end > particles.Count())
        return;
    const float s = world->m_scale;
    // The position is remembered and restored at the end, so the caller can read the data at once
    // from where the writing began.
    const int32_t position = buffer->m_Position;
    RValue value{};
    // All fields pass through one number value. A double holds each 32-bit integer exactly, so
    // flags and colours lose nothing on the way.
    const auto write = [&](int32_t type, double number) {
        RValue_SetNumber(&value, number);
        buffer->Write(type, &value);
    };
    // The fields of one particle are written together, in the order of their flag bits, before the
    // next particle starts. With flags 31 that is seven values: flags, x, y, two of velocity,
    // colour and category. A reader must use the same flags to find its way.
    for (int64_t i = start; i < end; ++i) {
        const auto k = static_cast<size_t>(i);
        if ((flags & 1) != 0)
            write(BUFFER_U32, particles.Flags()[k]);
        if ((flags & 2) != 0) {
            // Positions and velocities are divided by the scale, which undoes the multiplication
            // in F_Create: 10 at a scale of 0.1 is written as 100.
            write(BUFFER_F32, particles.Positions()[k].x / s);
            write(BUFFER_F32, particles.Positions()[k].y / s);
        }
        if ((flags & 4) != 0) {
            write(BUFFER_F32, particles.Velocities()[k].x / s);
            write(BUFFER_F32, particles.Velocities()[k].y / s);
        }
        if ((flags & 8) != 0) {
            const PhysParticleColour c = particles.Colours()[k];
            // The exported colour has alpha in the top byte, then red, green and blue. Opaque red
            // is 0xFFFF0000 here, while the colour integers taken as arguments keep red in the low
            // byte. The bytes are widened to unsigned first, because 255 shifted by 24 doesn't fit
            // a signed int.
            write(BUFFER_U32, static_cast<double>(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                                  static_cast<uint32_t>(c.g) << 8 | c.b));
        }
        if ((flags & 16) != 0)
            write(BUFFER_S32, static_cast<double>(static_cast<int32_t>(particles.UserData()[k])));
    }
    buffer->Seek(0, position);
}

void F_GetData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The result is 0 whether or not anything was written; the data itself goes to the buffer.
    RValue_SetNumber(result, 0.0);
    const int32_t buffer = KKGetInt32(args, 0);
    const uint32_t flags = KKGetUint32(args, 1);
    if (CPhysicsWorld* world = World("physics_particle_data"))
        Export(world, 0, Particles(world).Count(), buffer, flags);
}

void F_GetDataParticle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    const int32_t index = KKGetInt32(args, 0);
    const int32_t buffer = KKGetInt32(args, 1);
    const uint32_t flags = KKGetUint32(args, 2);
    // The end is computed in 64 bits, so adding 1 to the largest 32-bit index can't overflow, and
    // Export then drops the range as too high. A negative index is dropped there too.
    if (CPhysicsWorld* world = World("physics_particle_get_data_particle"))
        Export(world, index, int64_t{index} + 1, buffer, flags);
}

void F_GroupGetData(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    const int32_t id = KKGetInt32(args, 0);
    const int32_t buffer = KKGetInt32(args, 1);
    const uint32_t flags = KKGetUint32(args, 2);
    CPhysicsWorld* world = World("physics_particle_group_get_data");
    if (world == nullptr)
        return;
    // A group's particles are exported as one run of the system's arrays. A group with first 10
    // and count 5 gives the range 10 to 15, with 15 left out.
    if (const PhysParticleGroup* group = Group(world, id))
        Export(world, group->first, int64_t{group->first} + group->count, buffer, flags);
    else if (GetIBuffer(buffer) == nullptr)
        KKError("Illegal Buffer Index");
}

// Draws the selected particles with a frame of the sprite, each corner offset turned by angle.
struct SpriteLook {
    // The defaults are the look F_Draw uses: natural size, not turned, each particle in its own
    // colour. The angle is in radians.
    float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    bool ownColour = true; // each particle's colour, else this one
    uint32_t colour = 0xFFFFFF;
    // Used together with the shared colour only; with ownColour set, the particle's own alpha byte
    // counts instead.
    float alpha = 1.0f;
};

// An alpha byte from alpha x 255 truncated, within 0 to 255.
uint32_t AlphaByte(float scaled)
{
    // Clamping makes an alpha of 2 fully opaque: 510 becomes 255, and a negative alpha becomes 0.
    // Colour() treats its alpha differently, keeping just the low 8 bits.
    return static_cast<uint32_t>(std::clamp(Double_TruncToInt32(scaled), 0, 255));
}

// Works out the four corners of one sprite frame once, relative to a particle, then adds them to
// the position of each selected particle and hands all the quads over in one call. Sizes are in
// pixels throughout; particle positions are brought back from world units.
void DrawParticles(CPhysicsWorld* world, uint32_t typeMask, int32_t category, int32_t spriteIndex, int32_t subimage,
                   const SpriteLook& look)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    // The frame count must be above 0, as it is the divisor that wraps subimage below.
    if (sprite == nullptr || sprite->m_numFrames <= 0)
        return;
    const int32_t frames = sprite->m_numFrames;
    // The subimage wraps in both directions. With 4 frames, 5 gives 1, and -1 gives 3: the first
    // remainder is -1, adding 4 makes it 3. The second remainder brings values that were already
    // positive back into range.
    const SpriteTextureRef texture = sprite->GetTexture(((subimage % frames) + frames) % frames);
    if (texture.entry == nullptr)
        return;
    // This is a copy of the page entry, so a change takes effect only through the write back
    // below.
    TexturePageEntry entry = TexturePageEntry_Read(texture.entry);
    // A crop size of 0 would give a quad without area, so it is raised to 1. The write stores this
    // in the texture page entry itself, so it lasts beyond this draw.
    if (entry.cropWidth == 0 || entry.cropHeight == 0) {
        entry.cropWidth = std::max<int16_t>(entry.cropWidth, 1);
        entry.cropHeight = std::max<int16_t>(entry.cropHeight, 1);
        TexturePageEntry_Write(texture.entry, entry);
    }
    // The corners are measured from the sprite's origin and then scaled. With an xOffset of 2, an
    // origin at 16, a crop width of 28 and an xscale of 2, left is -28 and right is 28.
    const float left = (static_cast<float>(entry.xOffset) - static_cast<float>(sprite->m_xOrigin)) * look.xscale;
    const float top = (static_cast<float>(entry.yOffset) - static_cast<float>(sprite->m_yOrigin)) * look.yscale;
    const float right = left + static_cast<float>(entry.cropWidth) * look.xscale;
    const float bottom = top + static_cast<float>(entry.cropHeight) * look.yscale;
    // The order is top left, top right, bottom right, bottom left. It is kept through the turn and
    // into each quad.
    const PhysVec offsets[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // Angles below 0.001 radians count as none, and the offsets are then used exactly as computed,
    // without rounding from sine and cosine.
    const bool turned = std::fabs(look.angle) >= 0.001f;
    const float c = std::cos(look.angle);
    const float sn = std::sin(look.angle);
    PhysVec corners[4];
    // With y pointing down this turns counter-clockwise for a positive angle: at 90 degrees the
    // offset (1, 0) becomes (0, -1), which is up on the screen.
    for (int j = 0; j < 4; ++j)
        corners[j] =
            turned ? PhysVec{c * offsets[j].x + sn * offsets[j].y, -sn * offsets[j].x + c * offsets[j].y} : offsets[j];
    // Alpha goes in the top byte above the 24 colour bits. White with an alpha of 0.5 gives 127
    // for the byte and 0x7FFFFFFF in all.
    const uint32_t shared = (look.colour & 0xFFFFFF) | AlphaByte(look.alpha * 255.0f) << 24;
    const PhysParticleSystem& particles = Particles(world);
    const float s = world->m_scale;
    std::vector<TextureQuadCorners> quads;
    std::vector<uint32_t> colours;
    // The particle count is the upper bound, reached when no particle is filtered out, so the
    // lists don't have to grow in the loop.
    quads.reserve(static_cast<size_t>(particles.Count()));
    colours.reserve(static_cast<size_t>(particles.Count()));
    for (int32_t i = 0; i < particles.Count(); ++i) {
        const auto k = static_cast<size_t>(i);
        const uint32_t flags = particles.Flags()[k];
        // A particle without flags is drawn whatever the mask is. Otherwise one common bit is
        // enough: flags 6 pass a mask of 2, flags 4 don't.
        if (!(flags == 0 || (flags & typeMask) != 0))
            continue;
        // As in F_SetCategoryFlags, category 0 means no filter.
        if (category != 0 && particles.UserData()[k] != category)
            continue;
        const float px = particles.Positions()[k].x / s;
        const float py = particles.Positions()[k].y / s;
        // One quad and one colour are added for each particle that gets this far, so entry n of
        // one list belongs to entry n of the other. A new filter must go above this line to keep
        // them in step.
        TextureQuadCorners& quad = quads.emplace_back();
        for (int j = 0; j < 4; ++j) {
            quad.x[j] = px + corners[j].x;
            quad.y[j] = py + corners[j].y;
        }
        const PhysParticleColour pc = particles.Colours()[k];
        // Here red sits in the low byte and blue above green, the layout of the shared colour.
        // Export writes red and blue the other way round, so the two expressions can't be merged.
        colours.push_back(look.ownColour
                              ? static_cast<uint32_t>(pc.a) << 24 | static_cast<uint32_t>(pc.b) << 16 |
                                    static_cast<uint32_t>(pc.g) << 8 | pc.r
                              : shared);
    }
    GR_Texture_DrawPosTPEList(texture.entry, quads, colours);
}

void F_Draw(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t mask = KKGetUint32(args, 0);
    const int32_t category = KKGetInt32(args, 1);
    const int32_t sprite = KKGetInt32(args, 2);
    const int32_t subimage = KKGetInt32(args, 3);
    // A default SpriteLook gives the plain drawing that DrawParticles shares with F_DrawExt.
    if (CPhysicsWorld* world = World("physics_particles_draw"))
        DrawParticles(world, mask, category, sprite, subimage, SpriteLook{});
}

void F_DrawExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t mask = KKGetUint32(args, 0);
    const int32_t category = KKGetInt32(args, 1);
    const int32_t sprite = KKGetInt32(args, 2);
    const int32_t subimage = KKGetInt32(args, 3);
    SpriteLook look;
    look.xscale = KKGetFloat(args, 4);
    look.yscale = KKGetFloat(args, 5);
    // DrawParticles expects radians, so 180 becomes about 3.14.
    look.angle = KKGetFloat(args, 6) * PHYSICS_PI / 180.0f;
    // With this off, the colour and alpha read here replace those of all particles drawn; they
    // aren't blended with the particles' own.
    look.ownColour = false;
    look.colour = KKGetUint32(args, 7) & 0xFFFFFF;
    look.alpha = KKGetFloat(args, 8);
    if (CPhysicsWorld* world = World("physics_particles_draw"))
        DrawParticles(world, mask, category, sprite, subimage, look);
}

// Starts the description of a group. The values go into the world's m_particleGroupDef, which the
// shape functions and F_GroupAddPoint then add to and F_GroupEnd turns into a group. The shape
// isn't touched here, so one set earlier stays until a shape function replaces it.
void F_GroupBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t flags = KKGetUint32(args, 0);
    const uint32_t groupFlags = KKGetUint32(args, 1);
    float v[6];
    // The six floats are arguments 2 to 7: position, angle, linear velocity and angular velocity,
    // in that order.
    for (int i = 0; i < 6; ++i)
        v[i] = KKGetFloat(args, i + 2);
    const uint32_t colour = KKGetUint32(args, 8);
    const float alpha = KKGetFloat(args, 9);
    const float strength = KKGetFloat(args, 10);
    const int32_t category = KKGetInt32(args, 11);
    CPhysicsWorld* world = World("physics_particle_group_begin");
    if (world == nullptr)
        return;
    const float s = world->m_scale;
    // This is a reference to the world's own definition, so the assignments last after the call.
    PhysParticleGroupDef& def = world->m_particleGroupDef;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position = {v[0] * s, v[1] * s};
    // The starting angle changes sign on its way to radians, so 90 becomes about -1.57. The
    // angular velocity below is converted without a change of sign.
    def.angle = -v[2] * PHYSICS_PI / 180.0f;
    def.linearVelocity = {v[3] * s, v[4] * s};
    def.angularVelocity = v[5] * PHYSICS_PI / 180.0f;
    def.colour = Colour(colour, alpha);
    def.strength = strength;
    def.user = category;
}

// Replaces the shape in the pending definition, so of several shape calls the last one counts. A
// negative radius acts like a positive one.
void F_GroupCircle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float radius = KKGetFloat(args, 0);
    CPhysicsWorld* world = World("physics_particle_group_circle");
    if (world == nullptr)
        return;
    host::PhysShape circle;
    circle.radius = std::fabs(radius * world->m_scale);
    // The shape is copied into the definition, and hasShape marks that there is one;
    // F_GroupAddPoint tests that mark.
    world->m_particleGroupDef.shape = circle;
    world->m_particleGroupDef.hasShape = true;
}

void F_GroupBox(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    float w = KKGetFloat(args, 0);
    float h = KKGetFloat(args, 1);
    CPhysicsWorld* world = World("physics_particle_group_box");
    if (world == nullptr)
        return;
    // A half extent of exactly 0 counts as 1.
    w = (w == 0.0f ? 1.0f : w) * world->m_scale;
    // The replacement comes before the scaling, so a height of 0 at a scale of 0.1 ends as 0.1,
    // not as 1.
    h = (h == 0.0f ? 1.0f : h) * world->m_scale;
    host::PhysShape box;
    box.kind = host::PHYS_POLYGON;
    // The corners lie around the origin, as w and h are half extents; where the group goes is set
    // by the position from F_GroupBegin.
    box.points = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    world->m_particleGroupDef.shape = box;
    world->m_particleGroupDef.hasShape = true;
}

// Sets an empty polygon, which discards the points of an earlier one. The corners follow one at a
// time through F_GroupAddPoint, so this must be called before them.
void F_GroupPolygon(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    CPhysicsWorld* world = World("physics_particle_group_polygon");
    if (world == nullptr)
        return;
    host::PhysShape polygon;
    polygon.kind = host::PHYS_POLYGON;
    world->m_particleGroupDef.shape = polygon;
    world->m_particleGroupDef.hasShape = true;
}

void F_GroupAddPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    CPhysicsWorld* world = World("physics_particle_group_add_point");
    if (world == nullptr)
        return;
    host::PhysShape& shape = world->m_particleGroupDef.shape;
    // A point is dropped without an error when no shape is set, when the shape isn't a polygon, or
    // when it already has 8 points. A box counts as a polygon, so a point added after F_GroupBox
    // becomes its fifth.
    if (world->m_particleGroupDef.hasShape && shape.kind == host::PHYS_POLYGON && shape.points.size() < 8)
        shape.points.push_back({x * world->m_scale, y * world->m_scale});
}

void F_GroupEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The -1 remains when there is no world or when CreateGroup returns null.
    RValue_SetNumber(result, -1.0);
    CPhysicsWorld* world = World("physics_particle_group_end");
    if (world == nullptr)
        return;
    // A polygon is rebuilt from its own points as the kit's convex polygon, and stays so.
    host::PhysShape& shape = world->m_particleGroupDef.shape;
    // The hull replaces the points only if it has at least 3 of them. Otherwise the shape goes to
    // CreateGroup with the points it had.
    if (shape.kind == host::PHYS_POLYGON)
        if (std::vector<PhysVec> hull = host::Phys_PolygonHull(shape.points); hull.size() >= 3)
            shape.points = std::move(hull);
    PhysParticleGroup* group = Particles(world).CreateGroup(world->m_particleGroupDef);
    if (group == nullptr)
        return;
    std::vector<PhysParticleGroup*>& slots = world->m_particleGroups;
    // The first empty slot is taken, so the id of a deleted or joined group is given to a later
    // one. An old id kept by the caller can then name a different group.
    auto slot = std::find(slots.begin(), slots.end(), nullptr);
    if (slot == slots.end()) {
        const size_t count = slots.size();
        // The list grows by about half, with the new slots empty: 0 slots become 1, 1 become 3, 3
        // become 6. Adding 1 before the multiplication is what lets an empty list grow at all.
        slots.resize((count + 1) * 3 / 2, nullptr);
        // Resizing invalidates the iterator from the search, so it is set anew, to the first of
        // the added slots.
        slot = slots.begin() + static_cast<std::ptrdiff_t>(count);
    }
    *slot = group;
    RValue_SetNumber(result, static_cast<double>(slot - slots.begin()));
}

void F_GroupJoin(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t to = KKGetInt32(args, 0);
    const int32_t from = KKGetInt32(args, 1);
    CPhysicsWorld* world = World("physics_particle_group_join");
    if (world == nullptr)
        return;
    PhysParticleGroup* a = Group(world, to);
    PhysParticleGroup* b = Group(world, from);
    // Joining needs two different groups. An empty slot, an id out of range or the same id twice
    // ends the call without an error.
    if (a == nullptr || b == nullptr || a == b)
        return;
    Particles(world).JoinGroups(a, b);
    // The id "to" keeps naming the joined group. The slot of the other is cleared, so its pointer
    // isn't used again and its id becomes free.
    world->m_particleGroups[static_cast<size_t>(from)] = nullptr;
}

void F_GroupDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    CPhysicsWorld* world = World("physics_particle_group_delete");
    if (world == nullptr)
        return;
    // An id without a group is ignored, which also makes a second deletion of the same id harmless
    // as long as the slot hasn't been taken again.
    if (PhysParticleGroup* group = Group(world, id)) {
        Particles(world).DestroyGroup(group);
        // The slot is emptied and not erased from the list, because erasing would shift the ids of
        // all later groups.
        world->m_particleGroups[static_cast<size_t>(id)] = nullptr;
    }
}

// A group's value in game units; 0 for an empty or invalid slot.
using GroupValue = double (*)(const CPhysicsWorld&, const PhysParticleSystem&, const PhysParticleGroup&);

// Does the common work of the group getters: the world, the id and the fallback of 0. Value is one
// of the small functions below and runs only for an existing group, so those functions need no
// checks. Name is used just for the missing world error.
template <const char* Name, GroupValue Value>
void F_GroupGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    const int32_t id = KKGetInt32(args, 0);
    CPhysicsWorld* world = World(Name);
    if (world == nullptr)
        return;
    if (const PhysParticleGroup* group = Group(world, id))
        RValue_SetNumber(result, Value(*world, Particles(world), *group));
}

// Turns radians into degrees: about 3.14 gives 180.
constexpr float kDegrees = 180.0f / PHYSICS_PI;
// The names are arrays with static storage because a string literal can't be a template argument.
// World puts them in front of its error; the names the functions are called by are given
// separately at registration.
constexpr char kGroupCount[] = "physics_particle_group_count";
constexpr char kGroupMass[] = "physics_particle_group_get_mass";
constexpr char kGroupInertia[] = "physics_particle_group_get_inertia";
constexpr char kGroupCentreX[] = "physics_particle_group_get_centre_x";
constexpr char kGroupCentreY[] = "physics_particle_group_get_centre_y";
constexpr char kGroupVelX[] = "physics_particle_group_get_vel_x";
constexpr char kGroupVelY[] = "physics_particle_group_get_vel_y";
constexpr char kGroupAngVel[] = "physics_particle_group_get_ang_vel";
constexpr char kGroupX[] = "physics_particle_group_get_x";
constexpr char kGroupY[] = "physics_particle_group_get_y";
constexpr char kGroupAngle[] = "physics_particle_group_get_angle";
constexpr char kGroupFlags[] = "physics_particle_get_group_flags";

// The functions from here to GroupFlags all have the GroupValue signature, so that they fit
// F_GroupGet, and leave the parameters they don't need unnamed.
double Count(const CPhysicsWorld&, const PhysParticleSystem&, const PhysParticleGroup& g)
{
    return g.count;
}
// Mass and inertia are returned as the particle system computes them, without conversion by the
// scale.
double Mass(const CPhysicsWorld&, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupMass(&g);
}
double Inertia(const CPhysicsWorld&, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupInertia(&g);
}
// The centre is asked of the particle system, while X and Y below read the position stored in the
// group, so the two pairs can differ.
double CentreX(const CPhysicsWorld& w, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupCentre(&g).x / w.m_scale;
}
double CentreY(const CPhysicsWorld& w, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupCentre(&g).y / w.m_scale;
}
// Dividing by the scale undoes the multiplication in F_GroupBegin: a velocity of 5 at a scale of
// 0.1 reads as 50.
double VelX(const CPhysicsWorld& w, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupVelocity(&g).x / w.m_scale;
}
double VelY(const CPhysicsWorld& w, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupVelocity(&g).y / w.m_scale;
}
// Converted from radians to degrees, the inverse of the factor F_GroupBegin applies to the angular
// velocity.
double AngVel(const CPhysicsWorld&, const PhysParticleSystem& p, const PhysParticleGroup& g)
{
    return p.GroupAngularVelocity(&g) * kDegrees;
}
double X(const CPhysicsWorld& w, const PhysParticleSystem&, const PhysParticleGroup& g)
{
    return g.position.x / w.m_scale;
}
double Y(const CPhysicsWorld& w, const PhysParticleSystem&, const PhysParticleGroup& g)
{
    return g.position.y / w.m_scale;
}
double Angle(const CPhysicsWorld&, const PhysParticleSystem&, const PhysParticleGroup& g)
{
    return g.angle * kDegrees;
}
// Returns the whole set of bits that F_SetGroupFlags stores, as one number.
double GroupFlags(const CPhysicsWorld&, const PhysParticleSystem&, const PhysParticleGroup& g)
{
    return g.groupFlags;
}

void F_SetGroupFlags(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = KKGetInt32(args, 0);
    const uint32_t flags = KKGetUint32(args, 1);
    CPhysicsWorld* world = World("physics_particle_set_group_flags");
    if (world == nullptr)
        return;
    // The new value replaces all the group's flags. To change a single bit, the caller has to read
    // them first and pass back the combined value.
    if (PhysParticleGroup* group = Group(world, id))
        group->groupFlags = flags;
}

// The system's settings: getters and setters in game units.
template <const char* Name, double (*Get)(const CPhysicsWorld&, const PhysParticleSystem&)>
void F_SettingGet(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The 0 remains after the missing world error. Get then runs with a valid world, so the
    // getters below do no checks.
    RValue_SetNumber(result, 0.0);
    if (CPhysicsWorld* world = World(Name))
        RValue_SetNumber(result, Get(*world, Particles(world)));
}

template <const char* Name, void (*Set)(const CPhysicsWorld&, PhysParticleSystem&, RValue*)>
void F_SettingSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The argument is read inside Set, so here, unlike in the particle functions above, it isn't
    // converted at all when there is no world.
    if (CPhysicsWorld* world = World(Name))
        Set(*world, Particles(world), args);
}

// Names for the error prefix again, one for each getter and setter, kept as arrays for the same
// reason as the group names.
constexpr char kMaxCountGet[] = "physics_particle_max_count";
constexpr char kRadiusGet[] = "physics_particle_radius";
constexpr char kDensityGet[] = "physics_particle_density";
constexpr char kDampingGet[] = "physics_particle_damping";
constexpr char kGravityGet[] = "physics_particle_gravity_scale";
constexpr char kMaxCountSet[] = "physics_particle_set_max_count";
constexpr char kRadiusSet[] = "physics_particle_set_radius";
constexpr char kDensitySet[] = "physics_particle_set_density";
constexpr char kDampingSet[] = "physics_particle_set_damping";
constexpr char kGravitySet[] = "physics_particle_set_gravity_scale";

// These getters take the world as well as the system, so that they share one signature, although
// only Radius needs the scale.
double MaxCount(const CPhysicsWorld&, const PhysParticleSystem& p)
{
    return p.MaxCount();
}
// The radius is the one setting here that is a length, so it is converted both ways: with a scale
// of 0.1, SetRadius stores 8 as 0.8 and this gives back 8.
double Radius(const CPhysicsWorld& w, const PhysParticleSystem& p)
{
    return p.Radius() / w.m_scale;
}
double Density(const CPhysicsWorld&, const PhysParticleSystem& p)
{
    return p.Density();
}
double Damping(const CPhysicsWorld&, const PhysParticleSystem& p)
{
    return p.Damping();
}
double GravityScale(const CPhysicsWorld&, const PhysParticleSystem& p)
{
    return p.GravityScale();
}
// The setters pass the value straight to the system. Whatever limits apply are up to its own
// methods; nothing is clamped here.
void SetMaxCount(const CPhysicsWorld&, PhysParticleSystem& p, RValue* args)
{
    p.SetMaxCount(KKGetInt32(args, 0));
}
void SetRadius(const CPhysicsWorld& w, PhysParticleSystem& p, RValue* args)
{
    p.SetRadius(KKGetFloat(args, 0) * w.m_scale);
}
void SetDensity(const CPhysicsWorld&, PhysParticleSystem& p, RValue* args)
{
    p.SetDensity(KKGetFloat(args, 0));
}
void SetDamping(const CPhysicsWorld&, PhysParticleSystem& p, RValue* args)
{
    p.SetDamping(KKGetFloat(args, 0));
}
void SetGravityScale(const CPhysicsWorld&, PhysParticleSystem& p, RValue* args)
{
    p.SetGravityScale(KKGetFloat(args, 0));
}
} // namespace

// The group shape functions are registered with more arguments than they read;
// physics_particle_get_data_particle with two, though it reads a third (a shorter call pads it).
void InitPhysicsParticleFunctions()
{
    // For most entries the count is the highest argument index read plus one: F_Create reads 0 to
    // 7 and has 8.
    Function_Add("physics_particle_create", F_Create, 8);
    Function_Add("physics_particle_delete", F_Delete, 1);
    Function_Add("physics_particle_delete_region_circle", F_DeleteCircle, 3);
    Function_Add("physics_particle_delete_region_box", F_DeleteBox, 4);
    Function_Add("physics_particle_delete_region_poly", F_DeletePoly, 1);
    Function_Add("physics_particle_set_flags", F_SetFlags, 2);
    Function_Add("physics_particle_set_category_flags", F_SetCategoryFlags, 2);
    Function_Add("physics_particle_draw", F_Draw, 4);
    Function_Add("physics_particle_draw_ext", F_DrawExt, 9);
    Function_Add("physics_particle_count", F_Count, 0);
    Function_Add("physics_particle_get_data", F_GetData, 2);
    Function_Add("physics_particle_get_data_particle", Function_PaddedTo<F_GetDataParticle, 3>, 2);
    Function_Add("physics_particle_group_begin", F_GroupBegin, 12);
    Function_Add("physics_particle_group_circle", F_GroupCircle, 2);
    Function_Add("physics_particle_group_box", F_GroupBox, 3);
    Function_Add("physics_particle_group_polygon", F_GroupPolygon, 1);
    Function_Add("physics_particle_group_add_point", F_GroupAddPoint, 3);
    Function_Add("physics_particle_group_end", F_GroupEnd, 0);
    Function_Add("physics_particle_group_join", F_GroupJoin, 2);
    Function_Add("physics_particle_group_delete", F_GroupDelete, 1);
    // Each group getter is one instance of F_GroupGet, pairing the name for its error with the
    // function that reads the value. A new getter needs both, and an entry here.
    Function_Add("physics_particle_group_count", F_GroupGet<kGroupCount, Count>, 1);
    Function_Add("physics_particle_group_get_data", F_GroupGetData, 3);
    Function_Add("physics_particle_group_get_mass", F_GroupGet<kGroupMass, Mass>, 1);
    Function_Add("physics_particle_group_get_inertia", F_GroupGet<kGroupInertia, Inertia>, 1);
    Function_Add("physics_particle_group_get_centre_x", F_GroupGet<kGroupCentreX, CentreX>, 1);
    Function_Add("physics_particle_group_get_centre_y", F_GroupGet<kGroupCentreY, CentreY>, 1);
    Function_Add("physics_particle_group_get_vel_x", F_GroupGet<kGroupVelX, VelX>, 1);
    Function_Add("physics_particle_group_get_vel_y", F_GroupGet<kGroupVelY, VelY>, 1);
    Function_Add("physics_particle_group_get_ang_vel", F_GroupGet<kGroupAngVel, AngVel>, 1);
    Function_Add("physics_particle_group_get_x", F_GroupGet<kGroupX, X>, 1);
    Function_Add("physics_particle_group_get_y", F_GroupGet<kGroupY, Y>, 1);
    Function_Add("physics_particle_group_get_angle", F_GroupGet<kGroupAngle, Angle>, 1);
    Function_Add("physics_particle_set_group_flags", F_SetGroupFlags, 2);
    Function_Add("physics_particle_get_group_flags", F_GroupGet<kGroupFlags, GroupFlags>, 1);
    // The settings follow the same pattern through F_SettingGet, with no arguments, and
    // F_SettingSet, with one.
    Function_Add("physics_particle_get_max_count", F_SettingGet<kMaxCountGet, MaxCount>, 0);
    Function_Add("physics_particle_get_radius", F_SettingGet<kRadiusGet, Radius>, 0);
    Function_Add("physics_particle_get_density", F_SettingGet<kDensityGet, Density>, 0);
    Function_Add("physics_particle_get_damping", F_SettingGet<kDampingGet, Damping>, 0);
    Function_Add("physics_particle_get_gravity_scale", F_SettingGet<kGravityGet, GravityScale>, 0);
    Function_Add("physics_particle_set_max_count", F_SettingSet<kMaxCountSet, SetMaxCount>, 1);
    Function_Add("physics_particle_set_radius", F_SettingSet<kRadiusSet, SetRadius>, 1);
    Function_Add("physics_particle_set_density", F_SettingSet<kDensitySet, SetDensity>, 1);
    Function_Add("physics_particle_set_damping", F_SettingSet<kDampingSet, SetDamping>, 1);
    Function_Add("physics_particle_set_gravity_scale", F_SettingSet<kGravitySet, SetGravityScale>, 1);
}
