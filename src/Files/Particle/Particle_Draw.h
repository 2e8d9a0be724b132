#pragma once
// Drawing particle systems: one textured quad per particle of a built-in shape, the game file's
// shape image or the type's sprite, with the blend mode switched only where consecutive particles
// differ. Room drawing reaches systems by layer element, or by depth in rooms without layers.

#include <cstdint>

struct CParticleSystem;

// Draws slots start, start + step, ... up to end (exclusive); the blend mode is normal afterwards.
void ParticleSystem_DrawRange(const CParticleSystem* system, int32_t start, int32_t end, int32_t step);
// Draws a system in its draw order whatever its automatic draw flag.
void ParticleSystem_Draw(int32_t id);
// A layer's particle element: draws the system when it exists and draws automatically.
void ParticleSystem_DrawElement(int32_t id);
// The systems drawn by depth: every automatically drawn one within 0.01 of the depth; the largest
// depth; the largest depth strictly below a depth (-1e9 when there is none).
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_MaxDrawDepth();
float ParticleSystem_NextDrawDepthBelow(float depth);

// The fourteen shape textures, made from the program's images 1 to 14 (each is otherwise made when a
// particle of its shape is first drawn).
void Particles_CreateTextures();
void Particles_FreeTextures();
// The game file's images that replace shape pictures ("pt_shape_..."), looked up after its
// embedded-image chunk.
void Particles_FindShapeImages();
void Particles_ForgetShapeImages();
