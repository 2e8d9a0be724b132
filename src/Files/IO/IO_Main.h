#pragma once
// Input as a whole: its start and its end.

// Clears the input state (both pointer tables, keys, device 0, the key map) and makes the
// virtual-key table; opens the "-record" or "-playback" file.
void IO_Init();
// Frees the virtual-key and pad tables and closes the "-record" / "-playback" file.
void IO_End();
