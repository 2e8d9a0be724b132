#pragma once
// Input as a whole: its start, its end and the gesture recognisers.

// Clears the input state and opens input recording or playback.
void IO_Init();
// Closes the input recording file and frees the playback data.
void IO_End();
// Frees the gesture recognisers (shutdown).
void Gesture_FreeAll();
