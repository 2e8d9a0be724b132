#pragma once
// Conversions between the kit's records and Box2D's, for the kit's own sources only.

#include "Host/Physics/PhysicsKit.h"

#include <box2d/box2d.h>

namespace host {

inline PhysVec Phys_Vec(const b2Vec2& v)
{
    return {v.x, v.y};
}

inline b2Vec2 Phys_B2(PhysVec v)
{
    return {v.x, v.y};
}

inline PhysFixture* Phys_FixtureOf(b2Fixture* fixture)
{
    return reinterpret_cast<PhysFixture*>(fixture->GetUserData().pointer);
}

inline PhysBody* Phys_BodyOf(b2Body* body)
{
    return reinterpret_cast<PhysBody*>(body->GetUserData().pointer);
}

inline PhysJoint* Phys_JointOf(b2Joint* joint)
{
    return reinterpret_cast<PhysJoint*>(joint->GetUserData().pointer);
}

} // namespace host
