#pragma once
// The run globals that start-up sets before a game and clears after it.

// Early initialisation: run state 0 and the run defaults.
void Run_InitGlobals();
// After each pass: forgets the game file path, the data directory and the general settings, so
// that the next pass finds them again.
void Run_ResetRunState();
