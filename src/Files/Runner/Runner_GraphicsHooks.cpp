/*
 * Fills the tables of function pointers through which drawing, the device, the audio panels and
 * room drawing call back into the frame loop and the other subsystems. Each table has one builder
 * in the unnamed namespace, and both the install function and its check call that builder, so the
 * two cannot disagree about an entry. The audio overlays set one more pointer beside their table.
 * A check compares the current globals with a freshly built table, so one replaced entry is enough
 * to make it false.
 */
#include "Files/Runner/Runner_GraphicsHooks.h"

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics/Graphics_DebugText.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics/Graphics_ParticleHooks.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Particle/Particle_Draw.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_Messages.h"
#include "Files/Sound/Audio_Debug.h"

namespace {
int64_t FrameCount()
{
    // Read at each call, so drawing gets the counter as it stands then and not as it was at the
    // install.
    return g_RunValues.frameCounter;
}

int32_t TargetFrameRate()
{
    return g_FrameTiming.targetFrameRate;
}

bool DebuggerPaused()
{
    return g_DebugLink.paused;
}

// The entries that start-up installs, for the install and its check alike.
GraphicsRunnerHooks InstalledHooks()
{
    // Designated initialisers must keep the order in which the struct declares its members. An
    // entry left out here would get its default value, and the check would still pass because it
    // compares with this same table.
    return {.frameCount = FrameCount,
            .postQuit = PostQuitMessage_Main,
            .targetFrameRate = TargetFrameRate,
            .drainFreePools = GC_DrainFreePools,
            .debuggerPaused = DebuggerPaused};
}

DeviceFrameHooks InstalledFrameHooks()
{
    return {.deviceStarted = GR_DebugOverlay_Init,
            .frameBegun = GR_Profile_BeginFrame,
            .frameFinished = GR_DebugOverlay_Draw};
}

// The audio panels' lines in the overlay's own outlined text.
void DrawAudioDebugText(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* text)
{
    // The text is passed as an argument of "%s", so a percent sign in it is drawn as it is and not
    // read as a format.
    GR_Debug_DrawTextOutlined(x, y, outline, colour, "%s", text);
}

AudioDebugDrawing InstalledAudioDebugDrawing()
{
    return {.textWidth = GR_Debug_TextWidth, .drawText = DrawAudioDebugText, .fillRect = GR_Debug_FillRect};
}

// The overlay hands the audio panels its own flags word.
static_assert(OVERLAY_AUDIO == AUDIO_OVERLAY_SOURCES && OVERLAY_AUDIO_SYNC == AUDIO_OVERLAY_SYNC_GROUP);

ParticleDrawHooks InstalledParticleHooks()
{
    return {.drawElement = ParticleSystem_DrawElement,
            .drawAtDepth = ParticleSystem_DrawAtDepth,
            .maxDrawDepth = ParticleSystem_MaxDrawDepth,
            .nextDrawDepthBelow = ParticleSystem_NextDrawDepthBelow};
}
} // namespace

void Runner_InstallGraphicsHooks()
{
    g_GraphicsRunnerHooks = InstalledHooks();
}

bool Runner_GraphicsHooksInstalled()
{
    return g_GraphicsRunnerHooks == InstalledHooks();
}

void Runner_InstallDeviceFrameHooks()
{
    g_DeviceFrameHooks = InstalledFrameHooks();
}

bool Runner_DeviceFrameHooksInstalled()
{
    return g_DeviceFrameHooks == InstalledFrameHooks();
}

void Runner_InstallAudioOverlays()
{
    g_AudioOverlayDraw = Audio_DrawOverlays;
    g_AudioDebugDrawing = InstalledAudioDebugDrawing();
}

bool Runner_AudioOverlaysInstalled()
{
    return g_AudioOverlayDraw == Audio_DrawOverlays && g_AudioDebugDrawing == InstalledAudioDebugDrawing();
}

void Runner_InstallParticleDrawHooks()
{
    g_ParticleDrawHooks = InstalledParticleHooks();
}

bool Runner_ParticleDrawHooksInstalled()
{
    return g_ParticleDrawHooks == InstalledParticleHooks();
}
