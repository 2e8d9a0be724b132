#pragma once
// The particle system as a whole.

// Initialises the particle system globals (early initialisation).
void Particle_Init();
// Makes the built-in particle shape textures.
void Particle_CreateShapeTextures();
// Frees the particle systems (shutdown).
void Particle_FreeAll();
