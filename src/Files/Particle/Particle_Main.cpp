/*
 * Empties the particle tables at start and at shutdown, where the shape textures and images are
 * let go as well.
 */
#include "Files/Particle/Particle_Main.h"

#include "Files/Particle/Particle_Draw.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"

void Particles_Init()
{
    ParticleType_DestroyAll();
    ParticleSystem_ForgetAll();
}

void Particles_Shutdown()
{
    ParticleSystem_ForgetAll();
    ParticleType_DestroyAll();
    Particles_FreeTextures();
    Particles_ForgetShapeImages();
}
