#pragma once
// The particle built-ins: part_type_*, part_system_*, part_particles_*, part_emitter_* and
// effect_*.

// Registers the 61 built-ins (58 in a game without room layers, which has no layer variants).
void Particles_RegisterFunctions();
