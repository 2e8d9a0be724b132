#include "Files/Particle/Particle_Main.h"

// stand-in: the particle systems take these over when they are built; until then there is nothing to
// make or free.
void Particle_Init() {}
void Particle_CreateShapeTextures() {}
void Particle_FreeAll() {}
