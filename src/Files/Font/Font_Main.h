#pragma once
// The font table as a whole.

// Frees the fonts (shutdown).
void Font_FreeAll();
