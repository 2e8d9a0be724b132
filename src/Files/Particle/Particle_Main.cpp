#include "Files/Particle/Particle_Main.h"

// Particles are not in the runner yet: there is nothing to make or free.
void Particle_Init() {}
void Particle_CreateShapeTextures() {}
void Particle_FreeAll() {}
