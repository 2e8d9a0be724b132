#pragma once
// A room with a physics world for the physics benchmarks: kObjects object types that use physics,
// each with a collision event (without code) with every other, in a current room whose world has
// no gravity, filled with boxes that keep colliding inside a closed chain.

#include <cstdint>
#include <vector>

class CInstance;
class CPhysicsWorld;
class CRoom;

class PhysicsScene {
public:
    static constexpr int32_t kObjects = 8;

    PhysicsScene();
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    CPhysicsWorld& World();
    CInstance* Add(float x, float y, int32_t object);
    // N boxes of 8 x 8 pixels on a grid with random speeds, bouncing without loss inside a closed
    // chain around them.
    void FillBoxes(int64_t n);

private:
    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_instances;
};
