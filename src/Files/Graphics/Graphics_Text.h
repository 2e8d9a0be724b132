#pragma once
// Text drawing state.

// Frees the text-drawing state and restores the default draw colour (shutdown).
void Text_Reset();
