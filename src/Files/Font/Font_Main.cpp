#include "Files/Font/Font_Main.h"

// Fonts are not in the runner yet, so there is nothing to free.
void Font_FreeAll() {}
