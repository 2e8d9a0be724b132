#pragma once
// The fixtures of a Box2D world as the particle system meets them, for the kit's own sources only.

#include "Host/Physics/PhysicsKit.h"

#include <box2d/box2d.h>

namespace host {

class PhysParticleWorldCollider final : public PhysParticleCollider {
public:
    explicit PhysParticleWorldCollider(b2World* world) : m_world(world) {}
    bool RayCast(PhysVec p1, PhysVec p2, PhysVec* point, PhysVec* normal) const override;
    void Surfaces(PhysVec lower, PhysVec upper, std::vector<PhysParticleSurface>* out) const override;
    bool Distance(const void* fixture, PhysVec p, float* distance, PhysVec* normal) const override;
    PhysParticleBodyState Body(const void* fixture) const override;
    void Push(const void* fixture, PhysVec impulse, PhysVec point) override;

private:
    b2World* m_world;
};

} // namespace host
