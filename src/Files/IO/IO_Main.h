#pragma once
// Input as a whole: its start, its end and the gesture recognisers.

// Clears the input state (both pointer tables, keys, device 0, the key map) and makes the
// virtual-key table.
void IO_Init();
// Frees the virtual-key table.
void IO_End();
// Frees the gesture recognisers (shutdown).
void Gesture_FreeAll();
