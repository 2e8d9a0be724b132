#pragma once
// An instance's part in the physics world: its kit body, the fixtures on it under per-instance
// indices that are never reused, the offset from the body's origin to the instance's, and its
// collision category.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <utility>
#include <vector>

class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, CInstance* instance, host::PhysBody* body, float offsetX, float offsetY,
                   int32_t categorySlot);
    // Deletes the body's joints from the joint table and destroys the body in its world.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // The world went (with the body): nothing is left to destroy.
    void Detach();

    // Kit units; forces and impulses act on dynamic bodies only.
    void ApplyForce(host::PhysVec point, host::PhysVec force);
    void ApplyImpulse(host::PhysVec point, host::PhysVec impulse);
    void ApplyLocalForce(host::PhysVec point, host::PhysVec force);
    void ApplyLocalImpulse(host::PhysVec point, host::PhysVec impulse);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
    void SetMassProperties(float mass, float centreX, float centreY, float inertia);

    host::PhysFixture* Fixture(int32_t index) const;
    float GetDensity(int32_t index) const;
    float GetFriction(int32_t index) const;
    float GetRestitution(int32_t index) const;
    void SetDensity(int32_t index, float value);
    void SetFriction(int32_t index, float value);
    void SetRestitution(int32_t index, float value);
    // The next fixture index; the fixture is entered in the table when it is on the body.
    int32_t AddFixture(host::PhysFixture* fixture);
    bool RemoveFixture(int32_t index);
    bool TestOverlap(const CInstance* other, float x, float y, float angle) const;
    // physics_draw_debug: the body's shapes and joints in the current colour.
    void DrawDebug() const;
    bool HasOffset() const { return m_offsetX != 0.0f || m_offsetY != 0.0f; }
    // Where the body stood when the world's last step started (metres); where it was made when it
    // came after that step.
    host::PhysVec PreviousPosition();

    CPhysicsWorld* m_pWorld;
    CInstance* m_pInstance;
    host::PhysBody* m_pBody;
    float m_offsetX;
    float m_offsetY;
    float m_previousX; // metres; stored by the world when asked for, see PreviousPosition
    float m_previousY;
    int32_t m_categorySlot;
    int32_t m_nextFixtureIndex = 0;
    std::vector<std::pair<int32_t, host::PhysFixture*>> m_fixtures; // in the order they were added
};

// The instance's physics object, or null.
CPhysicsObject* Physics_ObjectOf(const CInstance* instance);
// Destroys and frees the instance's physics object and clears its pointer.
void Physics_DestroyInstanceBody(CInstance* instance);
