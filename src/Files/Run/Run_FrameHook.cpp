/*
 * Holds the one frame hook, null until set; setting replaces it.
 */
#include "Files/Run/Run_FrameHook.h"

namespace {
RunFrameHook s_hook = nullptr;
}

void Run_SetFrameHook(RunFrameHook hook)
{
    s_hook = hook;
}

RunFrameHook Run_GetFrameHook()
{
    return s_hook;
}
