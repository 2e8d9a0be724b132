#pragma once
// What rooms, instances and the phy_ variables need of the physics subsystem, which sits above
// them: the runner fills the hooks at start-up (Runner_InstallServices). Without them rooms keep
// no world and instances no body.

#include <cstdint>

class CInstance;
class CPhysicsWorld;
struct RValue;

struct PhysicsHooks {
    // The world of a room record read with its physics flag: scale (metres per pixel), update speed
    // and gravity.
    CPhysicsWorld* (*createWorld)(float scale, int32_t updateSpeed, float gravityX, float gravityY) = nullptr;
    // A world with another's settings, for a copied room record.
    CPhysicsWorld* (*copyWorld)(const CPhysicsWorld* world) = nullptr;
    void (*destroyWorld)(CPhysicsWorld* world) = nullptr;
    // The instance's body from its object's physics settings (CInstance::CreatePhysicsObject).
    void (*createBody)(CInstance* instance, CPhysicsWorld* world) = nullptr;
    // Destroys and frees the instance's physics object, its joints and its body.
    void (*destroyBody)(CInstance* instance) = nullptr;
    // The phy_ variables by their number in the physics variable list; false after an error.
    bool (*getVariable)(CInstance* self, int32_t variable, int32_t index, RValue* out) = nullptr;
    bool (*setVariable)(CInstance* self, int32_t variable, int32_t index, RValue* value) = nullptr;

    bool operator==(const PhysicsHooks&) const = default;
};

extern PhysicsHooks g_PhysicsHooks;

// Destroys the world through the hook; the room's pointer holds it with this deleter.
struct PhysicsWorldDeleter {
    void operator()(CPhysicsWorld* world) const;
};
