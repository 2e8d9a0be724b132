#pragma once
// The Misc family of built-ins: events and alarms, external functions, debug output and the
// collector, variables by name, dates, the game speed and extension options.

// Registers the family in its fixed order; the gif_ and gc_ names only for newer games, the
// external-function names only outside Steam mode.
void InitMiscFunctions();

// At game end: the GIF recordings never saved go, with their frames, palettes and buffers.
void Gif_DiscardOpenRecordings();
