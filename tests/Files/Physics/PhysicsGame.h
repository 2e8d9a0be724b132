#pragma once
// A loaded game whose current room has a physics world, with the physics built-ins registered and
// the physics hooks in place; helpers that give instances bodies through the script functions.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <string_view>

inline void RegisterPhysicsFunctionsOnce()
{
    int32_t id = -1;
    if (!Function_Find("physics_world_create", &id))
        InitPhysicsFunctions();
    RegisterGameFunctionsOnce();
}

// The built-in variables (phy_ among them) for the game's code, from before it is assembled.
struct BuiltInVariables {
    BuiltInVariables() { Variable_BuiltIn_Init(); }
    ~BuiltInVariables() { Variable_BuiltIn_Shutdown(); }
};

struct PhysicsGame {
    explicit PhysicsGame(std::string_view zasm = "") : game(zasm)
    {
        RegisterPhysicsFunctionsOnce();
        Physics_InstallHooks();
        game.sprites = {SquareSpriteEntry()};
    }
    // Loads the game, makes its event lists and collision pairs, and gives its room a world of the
    // scale and update speed.
    bool Load(float scale = 0.1f, int32_t updateSpeed = 60)
    {
        if (!game.Load())
            return false;
        Create_Object_Lists();
        game.room->m_pPhysicsWorld.reset(CPhysicsWorld::Create(scale, updateSpeed).release());
        return game.room->m_pPhysicsWorld != nullptr;
    }
    // A game of one object type, loaded with a world of the default scale and speed and no gravity.
    bool LoadWeightless(const char* object)
    {
        game.AddObjects({object});
        if (!Load())
            return false;
        World().SetGravity(0.0f, 0.0f);
        return true;
    }
    CPhysicsWorld& World() { return *game.room->m_pPhysicsWorld; }
    CInstance* Create(int32_t object, float x, float y) { return game.room->CreateInstance(x, y, object); }

    BuiltInVariables variables;
    InstanceGame game;
};

// Binds a box (half extents in pixels) of the density to the instance; the fixture index.
inline double BindBox(CInstance* instance, float halfWidth, float halfHeight, float density)
{
    const double fixture = CallBuiltin("physics_fixture_create").Number();
    CallBuiltin("physics_fixture_set_box_shape", {fixture, halfWidth, halfHeight});
    CallBuiltin("physics_fixture_set_density", {fixture, density});
    const double index = CallBuiltin("physics_fixture_bind", {fixture, instance->m_id}, instance).Number();
    CallBuiltin("physics_fixture_delete", {fixture});
    return index;
}

inline double BindCircle(CInstance* instance, float radius, float density)
{
    const double fixture = CallBuiltin("physics_fixture_create").Number();
    CallBuiltin("physics_fixture_set_circle_shape", {fixture, radius});
    CallBuiltin("physics_fixture_set_density", {fixture, density});
    const double index = CallBuiltin("physics_fixture_bind", {fixture, instance->m_id}, instance).Number();
    CallBuiltin("physics_fixture_delete", {fixture});
    return index;
}
