#pragma once
// The built-ins that set how frames are paced: the game speed.

#include <cstdint>

class CInstance;
struct RValue;

// "game_set_speed" (value, type 0 frames per second or 1 microseconds per frame) and
// "game_get_speed" (type); the Misc family registers them.
void F_GameSetSpeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GameGetSpeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
