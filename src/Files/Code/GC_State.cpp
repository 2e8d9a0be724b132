/*
 * Defines the one shared collector state, starting from GCState's default values.
 */
#include "Files/Code/GC_State.h"

GCState g_GC;
