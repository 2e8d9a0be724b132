#include "Files/Graphics/Graphics_Window.h"

// The runner has no window yet: it runs as it does headless.
void GR_Window_ResetViews() {}
void GR_Window_Create(uint32_t, uint32_t) {}
void GR_Window_Destroy() {}
