#pragma once
// Draws the kit's debug data with the engine's primitives, in room pixels (metres / scale).

#include "Files/Physics/PhysicsParticles.h"
#include "Host/Physics/PhysicsKit.h"

#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender final : public host::PhysDraw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_pWorld(world) {}
    void Polygon(const host::PhysVec* points, int32_t count, const host::PhysColour& colour) override;
    void SolidPolygon(const host::PhysVec* points, int32_t count, const host::PhysColour& colour) override;
    void Circle(host::PhysVec centre, float radius, const host::PhysColour& colour) override;
    void SolidCircle(host::PhysVec centre, float radius, host::PhysVec axis, const host::PhysColour& colour) override;
    void Segment(host::PhysVec p1, host::PhysVec p2, const host::PhysColour& colour) override;
    void Transform(host::PhysVec position, float angle) override;
    // The particles of the world, drawn with its shapes.
    void Particles(const host::PhysVec* centres, float radius, const PhysParticleColour* colours, int32_t count);

    // The kit colour as the engine colour: each component times 256, cut to its low 8 bits.
    static uint32_t Colour(const host::PhysColour& colour);
    // The kit's draw flags for the script's: 1 shapes, 2 joints, 4 centres, 8 boxes, 64 pairs.
    static uint32_t KitFlags(uint32_t scriptFlags);

private:
    float Scale() const;
    CPhysicsWorld* m_pWorld;
};
