#include "Files/Particle/Particle_Main.h"

#include "Files/Graphics/Graphics_ParticleHooks.h"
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

void Particles_InstallHooks()
{
    g_ParticleDrawHooks.drawElement = ParticleSystem_DrawElement;
    g_ParticleDrawHooks.drawAtDepth = ParticleSystem_DrawAtDepth;
    g_ParticleDrawHooks.maxDrawDepth = ParticleSystem_MaxDrawDepth;
    g_ParticleDrawHooks.nextDrawDepthBelow = ParticleSystem_NextDrawDepthBelow;
}

bool Particles_HooksInstalled()
{
    const ParticleDrawHooks& hooks = g_ParticleDrawHooks;
    return hooks.drawElement == ParticleSystem_DrawElement && hooks.drawAtDepth == ParticleSystem_DrawAtDepth &&
           hooks.maxDrawDepth == ParticleSystem_MaxDrawDepth &&
           hooks.nextDrawDepthBelow == ParticleSystem_NextDrawDepthBelow;
}
