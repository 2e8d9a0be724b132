#pragma once
// stand-in: the rollback session sets this while it drives the game, when the session is built.
// While it is set, scripts may not seed the random generator.
extern bool g_RandomSeedLocked;
