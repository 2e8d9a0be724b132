#include "Files/Runner/Runner_GraphicsHooks.h"

#include "Files/Graphics/Graphics_RunnerHooks.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Zorvane.h"

namespace {
int64_t FrameCount()
{
    return g_RunValues.frameCounter;
}

int32_t TargetFrameRate()
{
    return g_FrameTiming.targetFrameRate;
}
} // namespace

void Runner_InstallGraphicsHooks()
{
    g_GraphicsRunnerHooks = {FrameCount, PostQuitMessage_Main, TargetFrameRate, GC_DrainFreePools};
}

bool Runner_GraphicsHooksInstalled()
{
    const GraphicsRunnerHooks& hooks = g_GraphicsRunnerHooks;
    return hooks.frameCount == FrameCount && hooks.postQuit == PostQuitMessage_Main &&
           hooks.targetFrameRate == TargetFrameRate && hooks.drainFreePools == GC_DrainFreePools;
}
