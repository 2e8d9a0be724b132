#pragma once
// Fixture records: a fixture described once by a script (shape, points, material) and bound to
// any number of instances, each binding a copy on the instance's body. Records live in an
// engine-wide table under ids that are never reused.

#include "Host/Physics/PhysicsKit.h"

#include <cstdint>
#include <vector>

class CInstance;

struct CPhysicsFixture {
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool loop = false;
    bool hasShape = false;
    int32_t id = 0;
    int32_t pointCapacity = 0;
    std::vector<host::PhysVec> points; // metres: polygon, chain or edge points
    host::PhysFixtureDef definition;

    static CPhysicsFixture* Create();
    static CPhysicsFixture* Find(int32_t id);
    static bool Delete(int32_t id);

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // False when the point is refused (see the fixture functions for the errors).
    bool AddPoint(float x, float y);
    // Turns the points into the definition's shape; false when the polygon has too few points.
    bool BuildShape(const CInstance* instance);
};

// A fresh definition with the record defaults: friction 0.2, category 1, mask 0xFFFF.
host::PhysFixtureDef PhysicsFixture_DefaultDefinition();
// Moves a shape by v (polygon centroids are the kit's business and are left alone).
void Physics_TranslateShape(host::PhysShape& shape, host::PhysVec v);
