#pragma once
// The joint table: every joint the engine makes, under an id that scripts hold in place of the
// kit's pointer. Ids start at 1 and are never reused; a joint the kit destroys with its body
// leaves the table at once.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>

class CInstance;
class CPhysicsWorld;

struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    host::PhysJoint* joint = nullptr;
    int32_t id = 0;

    // Makes the joint in the world's kit world and enters it; null when the kit refuses it.
    static CPhysicsJoint* Create(CPhysicsWorld* world, const host::PhysJointDef& def);
    static CPhysicsJoint* Find(int32_t id);
    static CPhysicsJoint* FindByKitJoint(const host::PhysJoint* joint);
    // Destroys the joint and frees its record; false for an absent id.
    static bool Delete(int32_t id);
    // Takes the record of a joint the kit is destroying out of the table.
    static void Forget(const host::PhysJoint* joint);
    static int32_t Count();

    void EnableMotor(bool enable);
    // Values by the script's numbers, in game units.
    float GetValue(int32_t number) const;
    void SetValue(int32_t number, float value);
};

// A joint creator's instance argument: -1 self, -2 other, below 100000 the object's first
// instance, else the instance of that id.
CInstance* Physics_ResolveInstance(int32_t argument, CInstance* self, CInstance* other);
