#pragma once
// For the particle solver's tests: a kit world with a particle system stepped after each of its
// steps, as a room's physics world steps them, and the kit's refusals.

#include "Files/Physics/PhysicsParticles.h"
#include "Host/Physics/PhysicsKit.h"

#include <memory>
#include <string>
#include <vector>

class ParticleWorld {
public:
    explicit ParticleWorld(host::PhysVec gravity) : m_kit(host::Phys_CreateWorld(gravity)) {}

    host::PhysBody* CreateBody(const host::PhysBodyDef& def) { return m_kit->CreateBody(def); }
    PhysParticleSystem& Particles() { return m_particles; }
    // Hears of the groups a step destroys.
    void SetListener(PhysParticleListener* listener) { m_listener = listener; }
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations)
    {
        m_kit->Step(dt, velocityIterations, positionIterations);
        m_particles.Step(dt, m_kit->Gravity(), m_kit->ParticleCollider(), m_listener);
    }

private:
    std::unique_ptr<host::PhysWorld> m_kit;
    PhysParticleSystem m_particles;
    PhysParticleListener* m_listener = nullptr;
};

// The refusals heard while it lives; the handler before it (another test may have left the engine's,
// which raises a script error) is put back after.
class RefusalLog {
public:
    RefusalLog() : m_before(host::Phys_GetAssertHandler())
    {
        Texts().clear();
        host::Phys_SetAssertHandler(Record);
    }
    ~RefusalLog() { host::Phys_SetAssertHandler(m_before); }
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;
    const std::vector<std::string>& Refusals() const { return Texts(); }

private:
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static void Record(bool condition, const char* text)
    {
        if (!condition)
            Texts().push_back(text);
    }
    host::PhysAssertHandler m_before;
};
