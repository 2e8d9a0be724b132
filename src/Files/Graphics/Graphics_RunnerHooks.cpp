/*
 * Provides the single definition of the global hooks object.
 */
#include "Files/Graphics/Graphics_RunnerHooks.h"

GraphicsRunnerHooks g_GraphicsRunnerHooks;
