/*
 * Defines the global hook table, with each entry null at first.
 */
#include "Files/Graphics_API/Graphics_RunnerHooks.h"

GraphicsRunnerHooks g_GraphicsRunnerHooks;
