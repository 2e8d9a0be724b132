#include "Files/Background/Background_Main.h"

// Backgrounds are not in the runner yet: there is nothing to make or free.
void Background_InitTextures() {}
void Background_FreeAll() {}
