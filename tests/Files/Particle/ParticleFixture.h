#pragma once
// Particle tests start from empty tables in a game without room layers (no room, so systems get no
// layer elements) and leave them empty.

#include "Platform/Random.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Particle.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Files/Run/Run_Main.h"
#include "Files/GameFile/GameFile_Version.h"

#include <gtest/gtest.h>

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_major = g_GameMajorVersion;
        g_GameMajorVersion = 1;
        Run_CurrentRoom = nullptr;
        Particles_Init();
    }
    void TearDown() override
    {
        Particles_Init();
        g_GameMajorVersion = m_major;
    }
    // The particle in a slot of a system.
    static const CParticle& Particle(int32_t system, int32_t slot)
    {
        return *ParticleSystem_Get(system)->particles[static_cast<size_t>(slot)];
    }

private:
    int32_t m_major = 0;
};
