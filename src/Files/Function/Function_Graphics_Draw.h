#pragma once
// The draw_ built-ins of the draw colour and alpha, the frame clears, the pixel read-back, the
// primitives and the user primitive builder.

// Registers them; a game of the layer format starts with opaque white as its draw colour.
void InitDrawFunctions();
