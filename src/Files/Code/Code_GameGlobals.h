#pragma once
// Process globals of the game that the object model reads; start-up, the loader and the options
// chunk set them.

#include <cstdint>

// 1 while the main loop runs; dispose methods are looked up only then.
extern uint8_t g_RunState;
// The inline slot count that instances and object containers declare (the variable chunk's
// locals slot count).
extern int32_t g_LocalsSlotCount;
// The game's array copy-on-write option (default on).
extern bool g_ArrayCopyOnWrite;
