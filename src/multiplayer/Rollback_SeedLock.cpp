/*
 * Defines the one seed lock, open until something sets it.
 */
#include "multiplayer/Rollback_SeedLock.h"

bool g_RandomSeedLocked = false;
