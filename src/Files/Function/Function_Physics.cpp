// The physics family: its registration and the world and fixture functions.
#include "Files/Function/Function_Physics.h"
#include "Files/Function/Function_Physics_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Game_Targets.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/GameFile/GameFile_Version.h"

#include <algorithm>

namespace {
// Shared by physics_world_create and WorldOrRoomError, so that a missing room is worded the same
// way everywhere.
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// Tells a missing room from a room without a world and raises one error for either. Callers only
// need to test for null and must not report again.
CPhysicsWorld* WorldOrRoomError()
{
    if (Run_CurrentRoom == nullptr) {
        KKError("%s", kNoRoom);
        return nullptr;
    }
    return PhysicsFunction_World();
}

// Raises the error itself when the id is unknown, so a caller just returns on null.
CPhysicsFixture* FixtureArg(RValue* args)
{
    CPhysicsFixture* record = CPhysicsFixture::Find(KKGetInt32(args, 0));
    if (record == nullptr)
        KKError("The physics fixture does not exist");
    return record;
}

// Creates the world of the current room, or adjusts the one it already has.
void F_WorldCreate(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float scale = KKGetFloat(args, 0);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return KKError("%s", kNoRoom);
    const int32_t speed = PhysicsFunction_UpdateSpeed();
    // A second call keeps the existing world and changes only its scale and update speed. Shapes
    // measured earlier are not converted here: a radius of 32 set at scale 0.1 was handed over as
    // 3.2 and is not recalculated when the scale becomes 0.05.
    if (CPhysicsWorld* world = room->m_pPhysicsWorld.get()) {
        world->m_scale = scale;
        world->m_updateSpeed = speed;
        return;
    }
    // release gives up the new world's pointer and reset makes the room its owner, so the world
    // lives as long as the room holds it.
    room->m_pPhysicsWorld.reset(CPhysicsWorld::Create(scale, speed).release());
}

void F_WorldGravity(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    if (CPhysicsWorld* world = WorldOrRoomError())
        world->SetGravity(x, y);
}

// Replaces the speed chosen by physics_world_create; calling that function again overwrites this
// value.
void F_WorldUpdateSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t speed = KKGetInt32(args, 0);
    if (CPhysicsWorld* world = WorldOrRoomError())
        world->m_updateSpeed = speed;
}

void F_WorldUpdateIterations(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t iterations = KKGetInt32(args, 0);
    if (CPhysicsWorld* world = WorldOrRoomError())
        world->m_updateIterations = iterations;
}

// Uses the plain world lookup, so there is no separate message for a missing room as in the
// setters above.
void F_WorldDrawDebug(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t flags = KKGetUint32(args, 0);
    if (CPhysicsWorld* world = PhysicsFunction_World())
        world->DrawDebug(flags);
}

void F_PauseEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool paused = KKGetBool(args, 0);
    // The prefix ends in a blank because the message is joined on directly:
    // "physics_pause_enable() The current room does not have...".
    if (CPhysicsWorld* world = PhysicsFunction_World("physics_pause_enable() "))
        world->m_paused = paused;
}

void F_FixtureCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The script gets only the record's id; the later fixture calls turn it back into the record
    // through CPhysicsFixture::Find.
    RValue_SetNumber(result, CPhysicsFixture::Create()->id);
}

void F_FixtureDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsFixture::Delete(KKGetInt32(args, 0));
}

void F_FixtureSetCircle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsFixture* record = FixtureArg(args);
    const float radius = KKGetFloat(args, 1);
    if (record == nullptr)
        return;
    // Sizes arrive in the script's units and are multiplied by the world's scale before they are
    // stored: a radius of 16 at scale 0.1 becomes 1.6. A world must therefore exist before the
    // shape is set; without one an error is raised and the shape stays as it was.
    if (CPhysicsWorld* world = PhysicsFunction_World())
        record->SetCircleShape(radius * world->m_scale);
}

void F_FixtureSetBox(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsFixture* record = FixtureArg(args);
    const float w = KKGetFloat(args, 1);
    const float h = KKGetFloat(args, 2);
    if (record == nullptr)
        return;
    if (CPhysicsWorld* world = PhysicsFunction_World())
        record->SetBoxShape(w * world->m_scale, h * world->m_scale);
}

void F_FixtureSetEdge(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsFixture* record = FixtureArg(args);
    float v[4];
    // Argument 0 is the fixture, so v[0] to v[3] come from arguments 1 to 4, the two ends of the
    // edge as x, y pairs.
    for (int i = 0; i < 4; ++i)
        v[i] = KKGetFloat(args, i + 1);
    if (record == nullptr)
        return;
    if (CPhysicsWorld* world = PhysicsFunction_World()) {
        const float s = world->m_scale;
        record->SetEdgeShape(v[0] * s, v[1] * s, v[2] * s, v[3] * s);
    }
}

// Only chooses the kind of shape. No length is involved, so no world is needed until
// physics_fixture_add_point supplies the corners.
void F_FixtureSetPolygon(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CPhysicsFixture* record = FixtureArg(args))
        record->SetPolygonShape();
}

void F_FixtureSetChain(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsFixture* record = FixtureArg(args);
    const bool loop = KKGetBool(args, 1);
    if (record != nullptr)
        record->SetChainShape(loop);
}

void F_FixtureAddPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CPhysicsFixture* record = FixtureArg(args);
    const float x = KKGetFloat(args, 1);
    const float y = KKGetFloat(args, 2);
    if (record == nullptr)
        return;
    CPhysicsWorld* world = PhysicsFunction_World();
    if (world == nullptr)
        return;
    // Points are scaled like the other sizes, so x 100 at scale 0.1 is added as 10. AddPoint
    // answers false when it refuses a point, and the one message lists the conditions together.
    if (!record->AddPoint(x * world->m_scale, y * world->m_scale))
        KKError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Setters of the record's definition and body settings.
template <void (*Apply)(CPhysicsFixture&, RValue*)>
void F_FixtureSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Looks up the record once for all the simple setters, so an Apply function can rely on a
    // valid record. Their own value is argument 1.
    if (CPhysicsFixture* record = FixtureArg(args))
        Apply(*record, args);
}

void SetDensity(CPhysicsFixture& f, RValue* args)
{
    f.definition.density = KKGetFloat(args, 1);
}
void SetFriction(CPhysicsFixture& f, RValue* args)
{
    // Negative friction becomes 0: -0.5 is stored as 0, while 0.2 is kept. With 0.0f as the first
    // operand, a NaN gives 0 as well. The density, restitution and damping setters store their
    // value unchanged.
    f.definition.friction = std::max(0.0f, KKGetFloat(args, 1));
}
void SetRestitution(CPhysicsFixture& f, RValue* args)
{
    f.definition.restitution = KKGetFloat(args, 1);
}
void SetSensor(CPhysicsFixture& f, RValue* args)
{
    f.definition.sensor = KKGetBool(args, 1);
}
void SetGroup(CPhysicsFixture& f, RValue* args)
{
    // The group is a 16-bit number, so only -32768 to 32767 survive unchanged; 65537 ends up as 1.
    // The sign is kept within that range.
    f.definition.filter.group = static_cast<int16_t>(KKGetInt32(args, 1));
}
void SetAwake(CPhysicsFixture& f, RValue* args)
{
    f.awake = KKGetBool(args, 1);
}
void SetLinearDamping(CPhysicsFixture& f, RValue* args)
{
    f.linearDamping = KKGetFloat(args, 1);
}
void SetAngularDamping(CPhysicsFixture& f, RValue* args)
{
    f.angularDamping = KKGetFloat(args, 1);
}
// Takes no value and only switches the flag on; no function registered here switches it off again.
void SetKinematic(CPhysicsFixture& f, RValue*)
{
    f.kinematic = true;
}

// Shared by both bind functions; ox and oy are the offsets, zero for the plain form.
void Bind(RValue* result, CInstance* self, CInstance* other, RValue* args, float ox, float oy)
{
    // Set before any check so that each early return below leaves -1 as the answer.
    RValue_SetNumber(result, -1.0);
    const int32_t id = KKGetInt32(args, 0);
    const int32_t target = KKGetInt32(args, 1);
    CPhysicsFixture* record = CPhysicsFixture::Find(id);
    if (record == nullptr)
        return KKError("The physics fixture does not exist");
    // Asks for the world directly because PhysicsFunction_World would add its own, more general
    // error to the one raised here.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
        return KKError("Cannot bind a fixture if no physics world exists for the current room");
    // Stays -1 when the target matches no instance, which is not reported as an error.
    int32_t index = -1;
    // The target can stand for several instances, and the fixture is bound to each one visited.
    // The index is overwritten every time, so if three bindings return 4, 5 and 6 the script
    // receives 6.
    Game_ForEachTargetInstance(
        target, self, other, [&](CInstance* instance) { index = world->BindFixture(record, instance, ox, oy, false); });
    RValue_SetNumber(result, index);
}

void F_FixtureBind(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    Bind(result, self, other, args, 0.0f, 0.0f);
}

void F_FixtureBindExt(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The offsets are passed on as the script gave them, without the scaling that shape sizes get
    // in this code. They are read before Bind checks the fixture.
    Bind(result, self, other, args, KKGetFloat(args, 2), KKGetFloat(args, 3));
}
} // namespace

// Returns the current world or raises an error and returns null. The prefix goes in front of the
// message with nothing between them, so it must bring its own trailing blank.
CPhysicsWorld* PhysicsFunction_World(const char* prefix)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
        KKError("%s%s", prefix, kNoWorld);
    return world;
}

// An object without a body counts as having no physics at all. Callers that get a pointer back can
// therefore use m_pBody without testing it.
CPhysicsObject* PhysicsFunction_Object(CInstance* self)
{
    CPhysicsObject* object = Physics_ObjectOf(self);
    if (object == nullptr || object->m_pBody == nullptr) {
        KKError("The instance does not have an associated physics representation");
        return nullptr;
    }
    return object;
}

// The speed a new world starts with, in steps per second. A newer game with a positive rate in its
// speed timer uses the game's speed, cut to a whole number, so 59.94 gives 59. Otherwise the
// current room's speed counts, or 0 when there is no room.
int32_t PhysicsFunction_UpdateSpeed()
{
    if (Runner_IsNewerGame() && g_GameSpeedTimer.framesPerSecond > 0.0)
        return static_cast<int32_t>(GameSpeedTimer::GetFPS());
    return Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_speed : 0;
}

// The numbers include the fixture id where there is one: the edge shape has four coordinates and
// is registered with 5. The setters share F_FixtureSet and differ only in the template argument,
// so each name must be paired with the right one.
void InitPhysicsWorldFunctions()
{
    Function_Add("physics_world_create", F_WorldCreate, 1);
    Function_Add("physics_world_gravity", F_WorldGravity, 2);
    Function_Add("physics_world_update_speed", F_WorldUpdateSpeed, 1);
    Function_Add("physics_world_update_iterations", F_WorldUpdateIterations, 1);
    Function_Add("physics_world_draw_debug", F_WorldDrawDebug, 1);
    Function_Add("physics_pause_enable", F_PauseEnable, 1);
    Function_Add("physics_fixture_create", F_FixtureCreate, 0);
    Function_Add("physics_fixture_set_kinematic", F_FixtureSet<SetKinematic>, 1);
    Function_Add("physics_fixture_set_awake", F_FixtureSet<SetAwake>, 2);
    Function_Add("physics_fixture_set_density", F_FixtureSet<SetDensity>, 2);
    Function_Add("physics_fixture_set_restitution", F_FixtureSet<SetRestitution>, 2);
    Function_Add("physics_fixture_set_friction", F_FixtureSet<SetFriction>, 2);
    Function_Add("physics_fixture_set_collision_group", F_FixtureSet<SetGroup>, 2);
    Function_Add("physics_fixture_set_sensor", F_FixtureSet<SetSensor>, 2);
    Function_Add("physics_fixture_set_linear_damping", F_FixtureSet<SetLinearDamping>, 2);
    Function_Add("physics_fixture_set_angular_damping", F_FixtureSet<SetAngularDamping>, 2);
    Function_Add("physics_fixture_set_circle_shape", F_FixtureSetCircle, 2);
    Function_Add("physics_fixture_set_box_shape", F_FixtureSetBox, 3);
    Function_Add("physics_fixture_set_edge_shape", F_FixtureSetEdge, 5);
    Function_Add("physics_fixture_set_polygon_shape", F_FixtureSetPolygon, 1);
    Function_Add("physics_fixture_set_chain_shape", F_FixtureSetChain, 2);
    Function_Add("physics_fixture_add_point", F_FixtureAddPoint, 3);
    Function_Add("physics_fixture_bind", F_FixtureBind, 2);
    Function_Add("physics_fixture_bind_ext", F_FixtureBindExt, 4);
    Function_Add("physics_fixture_delete", F_FixtureDelete, 1);
}

// Registers the whole physics family in four groups: world and fixtures first, then bodies, joints
// and particles.
void InitPhysicsFunctions()
{
    InitPhysicsWorldFunctions();
    InitPhysicsBodyFunctions();
    InitPhysicsJointFunctions();
    InitPhysicsParticleFunctions();
}
