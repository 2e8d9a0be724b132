#pragma once
// The game and instance control built-ins ("move_random", "place_free", ...).

void InitGameFunctions();
