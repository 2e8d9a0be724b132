#pragma once
// The particle subsystem as a whole: its start, and its shutdown; room drawing reaches the systems through its particle
// entries, which the runner fills.

// Early initialisation: every type and system left from an earlier run goes.
void Particles_Init();
// Shutdown: frees every system with its particles and emitters, every type and the shape textures.
void Particles_Shutdown();
