/*
 * Defines the collector's engine hook table; each hook starts out null.
 */
#include "Files/Code/GC_CollectorHooks.h"

GCEngineHooks g_GCEngineHooks;
