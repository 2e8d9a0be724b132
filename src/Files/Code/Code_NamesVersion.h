#pragma once
// Moves whenever what the game names may have changed (a built-in function noted or forgotten, a
// built-in variable looked up by its name for the first time, the variable table rebuilt), so an
// answer worked out from the names holds while it stands still.

#include <cstdint>

uint32_t Code_NamesVersion();
void Code_NamesMoved();
