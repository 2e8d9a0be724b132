#pragma once
// The particle subsystem as a whole: its start, its shutdown and the entries room drawing calls.

// Early initialisation: every type and system left from an earlier run goes.
void Particles_Init();
// Shutdown: frees every system with its particles and emitters, every type and the shape textures.
void Particles_Shutdown();
// Fills the drawing seam with the particle systems' drawing.
void Particles_InstallHooks();
// True when every entry of the drawing seam is the particle systems'.
bool Particles_HooksInstalled();
