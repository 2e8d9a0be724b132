#pragma once
// stand-in: the least of the physics world that rooms and instances call: a world with its scale and update
// rate, fixture definitions built from an object's shape, and a body per instance that records
// its fixture and offset. Stepping, contacts and joints are not here yet.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CInstance;

constexpr int32_t PHYSICS_SHAPE_CIRCLE = 0;
constexpr int32_t PHYSICS_SHAPE_BOX = 1;
constexpr int32_t PHYSICS_SHAPE_POLYGON = 2;

struct PhysicsFixture {
    int32_t shape = -1; // -1 until a circle or polygon is set
    float radius = 0.0f;
    std::vector<std::pair<float, float>> points;
    float density = 0.0f;
    float restitution = 0.0f;
    float friction = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool sensor = false;
    int32_t group = 0;
    bool awake = true;
    bool kinematic = false;
};

// A fixture definition by id; the caller frees it.
int32_t PhysicsFixture_Create();
PhysicsFixture* PhysicsFixture_Get(int32_t id);
void PhysicsFixture_SetCircle(int32_t id, float radius);
void PhysicsFixture_SetPolygon(int32_t id);
void PhysicsFixture_AddPoint(int32_t id, float x, float y);
void PhysicsFixture_Free(int32_t id);

class CPhysicsObject {
public:
    CInstance* m_pInstance = nullptr;
    PhysicsFixture m_fixture;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float pixelsToMetres, int32_t updateRate);
    // A world of the same settings, without bodies.
    CPhysicsWorld(const CPhysicsWorld& other);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    ~CPhysicsWorld();

    void SetGravity(double x, double y);
    // A body for the instance with a copy of the fixture definition.
    CPhysicsObject* CreateBody(int32_t fixture, CInstance* instance, float offsetX, float offsetY, bool flag);
    void DestroyBody(CPhysicsObject* body);
    int32_t BodyCount() const { return static_cast<int32_t>(m_bodies.size()); }

    float m_pixelsToMetres;
    int32_t m_updateRate;
    double m_gravityX = 0.0;
    double m_gravityY = 0.0;

private:
    std::vector<std::unique_ptr<CPhysicsObject>> m_bodies;
};
