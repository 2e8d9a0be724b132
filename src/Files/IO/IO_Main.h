#pragma once
// Input as a whole: its start, its end and the gesture recognisers.

// Clears the input state and opens input recording or playback.
void IO_Init();
// Frees the pad table and closes the "-record" / "-playback" file.
void IO_End();
// Frees the gesture recognisers (shutdown).
void Gesture_FreeAll();
