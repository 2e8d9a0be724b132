#pragma once
// Set while a rollback game owns the random generator (from rollback_create_game on, except while
// drawing): scripts may not seed it then.
extern bool g_RandomSeedLocked;
