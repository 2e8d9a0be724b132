#pragma once
// The path_* built-ins that read and edit the game's paths at run time.

void InitPathFunctions();
