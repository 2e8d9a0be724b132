/*
 * Joins physics to the rest of the engine through a table of function pointers, and builds an
 * instance's body from its object's settings. Physics_InstallHooks fills g_PhysicsHooks and sets
 * the kit's assertion handler; from then on the engine makes, copies and destroys worlds and
 * bodies through the table. Physics_CreateInstanceBody gathers shape, damping and material into a
 * temporary fixture record and gives it to the world to bind.
 */
#include "Files/Physics/Physics_Main.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PhysicsHooks.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cmath>
#include <string>

namespace {
constexpr int32_t kCircleShape = 0;

// Text added after the failed expression in an assertion error; installing the handler empties it.
std::string s_assertContext;

void Physics_AssertHandler(bool condition, const char* expression)
{
    if (!condition)
        KKError("%s %s", expression, s_assertContext.c_str());
}

// Ownership leaves as a plain pointer, since the hook table holds plain functions. The caller must
// give the world back through DestroyWorld. The result is null when the kit world cannot be made.
CPhysicsWorld* CreateWorld(float scale, int32_t updateSpeed, float gravityX, float gravityY)
{
    std::unique_ptr<CPhysicsWorld> world = CPhysicsWorld::Create(scale, updateSpeed);
    if (world != nullptr)
        world->SetGravity(gravityX, gravityY);
    return world.release();
}

// The source must not be null. The copy is owned by the caller just as a created world is.
CPhysicsWorld* CopyWorld(const CPhysicsWorld* world)
{
    return CPhysicsWorld::CopyFrom(*world).release();
}

void DestroyWorld(CPhysicsWorld* world)
{
    delete world;
}

// The object's shape as a fixture record: a circle about its first vertex, else a polygon of its
// vertices (reversed when the image is mirrored on one axis only), scaled by the image scales.
bool FillFromObject(CPhysicsFixture& record, const CObject* object, const CInstance* instance, float s, float* ox,
                    float* oy)
{
    const int32_t count = object->m_pPhysicsVertices != nullptr ? object->m_vertexCount : 0;
    const float* v = object->m_pPhysicsVertices;
    const char* name = Object_GetName(object->m_index);
    const float xscale = instance->m_imageXScale;
    const float yscale = instance->m_imageYScale;
    if (object->m_collisionShape == kCircleShape) {
        // A circle takes two vertices: the first is its centre and the x of the second is its
        // radius.
        if (count < 2) {
            KKError("Corrupt shape data for %s\n", name);
            return false;
        }
        // Uneven scales would stretch the circle into an ellipse. Scales 1 and -1 are refused too,
        // as they differ by 2.
        if (std::fabs(xscale - yscale) >= 0.0001f) {
            KKError("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
            return false;
        }
        // The radius is in metres while the offset stays in pixels. With scale 0.1, vertices (16,
        // 16) and (8, 0) and image scale 2, the radius is 1.6 and the offset (-32, -32).
        record.SetCircleShape(s * v[2] * xscale);
        *ox = -v[0] * xscale;
        *oy = -v[1] * xscale;
        return true;
    }
    record.SetPolygonShape();
    // Mirroring one axis turns the winding round, and walking the vertices backwards restores it:
    // three go in as 2, 1, 0. Mirroring both axes is a half turn and keeps the winding, so the
    // product is positive and the order stays.
    const bool reverse = xscale * yscale < 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = reverse ? count - 1 - i : i;
        record.points.push_back({s * v[2 * k] * xscale, s * v[2 * k + 1] * yscale});
    }
    return true;
}
} // namespace

void Physics_InstallAssertHandler()
{
    s_assertContext.clear();
    host::Phys_SetAssertHandler(Physics_AssertHandler);
}

void Physics_CreateInstanceBody(CInstance* instance, CPhysicsWorld* world)
{
    const CObject* object = instance->m_pObject;
    // These cases return silently, as an instance without physics is normal; an object with
    // physics but no vertices is reported below.
    if (object == nullptr || !object->m_usesPhysics || !Sprite_Exists(instance->m_spriteIndex) || world == nullptr)
        return;
    if (object->m_pPhysicsVertices == nullptr || object->m_vertexCount <= 0) {
        DebugConsole.Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    CPhysicsFixture record;
    record.definition = PhysicsFixture_DefaultDefinition();
    // A polygon leaves the offset at zero; only a circle sets it.
    float ox = 0.0f;
    float oy = 0.0f;
    if (!FillFromObject(record, object, instance, world->m_scale, &ox, &oy))
        return;
    record.linearDamping = object->m_linearDamping;
    record.angularDamping = object->m_angularDamping;
    record.definition.sensor = object->m_isSensor;
    record.definition.filter.group = static_cast<int16_t>(object->m_collisionGroup);
    record.definition.density = object->m_density;
    record.definition.restitution = object->m_restitution;
    record.definition.friction = object->m_friction;
    record.awake = object->m_awake;
    record.kinematic = object->m_kinematic;
    world->BindFixture(&record, instance, ox, oy, true);
}

namespace {
// The entries that start-up installs, for the install and its check alike.
PhysicsHooks InstalledHooks()
{
    // A new hook has to be added here, and then both the install and the check cover it.
    return {.createWorld = CreateWorld,
            .copyWorld = CopyWorld,
            .destroyWorld = DestroyWorld,
            .createBody = Physics_CreateInstanceBody,
            .destroyBody = Physics_DestroyInstanceBody,
            .getVariable = Physics_GetVariable,
            .setVariable = Physics_SetVariable};
}
} // namespace

void Physics_InstallHooks()
{
    g_PhysicsHooks = InstalledHooks();
    Physics_InstallAssertHandler();
}

bool Physics_HooksInstalled()
{
    // The assertion handler is set apart from the table, so it needs its own comparison.
    return g_PhysicsHooks == InstalledHooks() && host::Phys_GetAssertHandler() == Physics_AssertHandler;
}
