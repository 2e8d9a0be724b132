/*
 * Holds the shared table of particle drawing callbacks, null until filled.
 */
#include "Files/Graphics/Graphics_ParticleHooks.h"

ParticleDrawHooks g_ParticleDrawHooks;
