#include "Files/Function/Function_Physics.h"

// stand-in: the physics family registers its built-ins here when it is built.
void InitPhysicsFunctions() {}
