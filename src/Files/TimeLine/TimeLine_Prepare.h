#pragma once
// Readying the timelines for the game.

// Compiles the timelines' moment code; false when one cannot be compiled.
bool TimeLine_Prepare();
