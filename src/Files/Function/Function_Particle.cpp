#include "Files/Function/Function_Particle.h"

// stand-in: the particle family registers its built-ins here when it is built.
void InitParticleFunctions() {}
