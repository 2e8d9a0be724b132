#include "Files/Graphics/Graphics_Text.h"

// Text drawing is not in the runner yet, so it holds no state.
void Text_Reset() {}
