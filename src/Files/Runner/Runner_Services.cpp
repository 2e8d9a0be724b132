/*
 * Joins the engine's areas at start-up by storing function pointers in the shared tables and hooks
 * through which lower code calls higher code. Runner_InstallServices fills them in one pass,
 * partly by direct assignment and partly through the areas' own installers, then asks
 * Runner_MissingServices what is still unset and turns the answer into its result. The small
 * functions at the top adapt engine calls and state to the form the hooks expect. A hook added to
 * the install needs an entry in the check as well, or its absence goes unreported.
 */
#include "Files/Runner/Runner_Services.h"
#include "Files/Runner/Runner_GraphicsHooks.h"
#include "Files/Runner/Runner_LibraryServices.h"
#include "Files/Runner/Runner_VMServices.h"

#include "Files/Animation/Animation_Hooks.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Resource_Background_Http.h"
#include "Files/Function/Function_Resource_Sprite_Http.h"
#include "Files/Graphics/Graphics_BufferHooks.h"
#include "Files/Graphics/Graphics_InputHooks.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_VirtualKeys.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_SavedState.h"
#include "Files/IO/IO_XInput.h"
#include "Files/Support/LoadSave.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Object/Object_AsyncEvent.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_Persist.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_InputEvents.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Shader/EffectsManager_LayerHooks.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_MediaSound.h"
#include "Files/Sound/Audio_Render.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/SoundHardware.h"
#include "Files/Sprite/Sprite_SequenceHooks.h"
#include "Files/Support/Support_GameFolders.h"
#include "Files/Support/Support_Stream.h"
#include "Files/TimeLine/Sequence_AudioHooks.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_LayerElements.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"
#include "Files/Variable/Variable_DisplayHooks.h"
#include "Files/Variable/Variable_GlobalSave.h"
#include "Files/Video/Video_Player.h"
#include "Host/Audio/MediaCommands.h"
#include "Host/Os/Clock.h"
#include "Host/Os/MessagePump.h"
#include "Host/Window/MessageBox.h"
#include "Host/Window/WindowCaption.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Report.h"
#include "Files/Runner/Runner_Messages.h"

#include <iterator>

namespace {
// The allocator's failures become run-time errors.
void ReportOutOfMemory(const char* message, bool)
{
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    KKError("%s", message);
}

// The allocator's own messages join the engine's debug output.
void AllocatorMessage(const char* text)
{
    DebugConsole.Output("%s", text);
}

// Message boxes are the window system's, titled with the window's caption.
int ShowWindowMessageBox(const char* utf8Text)
{
    // The caption is asked for at each call and not kept, so a box does not depend on the title
    // the window had at installation.
    return host::ShowMessageBox(host::GetWindowCaption().c_str(), utf8Text);
}

// The collector keeps the room's script selves only while a room runs.
bool RoomIsCurrent()
{
    return Run_CurrentRoom != nullptr;
}

// The frame rate that sound fades count their ticks by: the game-speed timer's, else the room's.
float GameFrameRate()
{
    // A timer rate of 0 or less counts as unset and falls through to the room. With the timer at
    // 60 and the room at 30 a newer game gets 60; with the timer at 0 it gets 30. An older game
    // gets the room's 30 in both cases, and without a room the result is 0.
    if (Runner_IsNewerGame() && g_GameSpeedTimer.framesPerSecond > 0.0)
        return static_cast<float>(GameSpeedTimer::GetFPS());
    return Run_CurrentRoom != nullptr ? static_cast<float>(Run_CurrentRoom->m_speed) : 0.0f;
}
} // namespace

bool Runner_InstallServices()
{
    // The allocator's hooks come first, so that an allocation that fails in one of the later
    // installers is already reported through them.
    MemoryManager::SetOutOfMemoryHook(ReportOutOfMemory);
    MemoryManager_SetMessageOutput(AllocatorMessage);
    // Waits in the host layer (sleeps, child processes) keep the runner's messages flowing.
    host::SetMessagePump(ProcessMessages);
    // Runner_MissingServices compares the stored clock with a fresh host::EngineClock() call, so
    // that function has to return the same value each time for the check to pass.
    Run_SetClock(host::EngineClock());
    Message_SetBoxShow(ShowWindowMessageBox);

    // A reference, so the assignments below land in the shared table; a copy would be lost on
    // return.
    RunTickServices& tick = g_RunTickServices;
    tick.copyPointerInput = IO_CopyPointerRecords;
    // The same function as the host's pump above: the frame tick and the waits in the host layer
    // drain one queue and see the same quit flag.
    tick.processMessages = ProcessMessages;
    tick.applyWindowRect = GR_Display_ApplyPendingWindowSize;
    tick.resetDevice = GR_ResetDisplay;
    tick.beginFrame = GR_BeginFrame;
    tick.endFrame = GR_EndFrame;
    tick.frame = Run_Frame;
    tick.drawVirtualKeys = VirtualKey_Draw;
    tick.audioTick = Audio_Tick;
    tick.audioRenderStep = Audio_RenderStep;
    // The feeders are held outside the tick table. The check joins them with audioRenderStep in
    // one entry, so "audio render step" is reported when either half is unset.
    Audio_SetRenderFeeders(host::MediaRenderFeed, Video_RenderFeed);
    tick.handlePendingRoom = Run_HandlePendingRoom;
    tick.videoUpdate = Video_Update;

    SaveGameHooks_InstallRunValues();
    Variable_Global_InstallSaveHooks();
    Room_InstallSaveHooks();
    IO_InstallSaveHooks();
    Camera_InstallHooks();
    Camera_InstallRoomHooks();
    Animation_InstallHooks();
    Runner_InstallParticleDrawHooks();
    g_AsyncEventHooks.sequences = Sequence_RunAsyncEvent;
    Physics_InstallHooks();
    Graphics_InstallBufferHooks();
    Graphics_InstallInputHooks();
    FX_InstallLayerHooks();
    g_SpriteSequenceHooks.load = Sequence_LoadSpriteSequence;
    g_VariableDisplayHooks.multisampleMask = GR_Display_MultisampleMask;
    Sequence_InstallLayerHooks();
    Runner_InstallGraphicsHooks();
    Runner_InstallDeviceFrameHooks();

    g_SoundHardwareFrameRate = GameFrameRate;
    Runner_InstallAudioOverlays();
    // Filled by position, so the order here must follow the order of the struct's fields. Two
    // functions with the same signature could change places without an error from the compiler,
    // which makes a new field in the middle of the struct a change to this list too.
    g_SequenceAudioHooks = {Audio_CreateEmitter, Audio_EmitterFree,  Audio_PlayOnEmitter,  Audio_StopSound,
                            Audio_IsPaused,      Audio_PauseSound,   Audio_ResumeSound,    Audio_SetTrackPosition,
                            Audio_EmitterGain,   Audio_EmitterPitch, Audio_EmitterPosition};
    Runner_InstallVMServices();
    Runner_InstallLibraryServices();
    g_SpriteChangedHook = Sprite_InvalidateBBoxes;
    g_BackgroundDownload = Background_StartHttpLoad;
    // The collector's hooks are set one by one because the table has several writers:
    // Runner_InstallVMServices has already stored frameRate in it. Assigning the whole struct
    // here, as is done for the sequence audio, would wipe that entry.
    g_GCEngineHooks.roomExists = RoomIsCurrent;
    g_GCEngineHooks.layerScriptSelf = Layer_ScriptSelf;
    host::SetMediaSoundOutputMaker(MediaSound_Create);
    // Also by position: the save resolver first, then the bundle resolver, matching the savePath
    // and bundlePath tests in the check.
    g_StreamFileAreas = {LoadSave_ResolveSavePath, LoadSave_ResolveBundlePath};
    g_JoystickDeviceChange = Run_CheckJoysticks;
    g_GameFolders = {GetDataDirectory, GetSaveDirectory};

    // Runs last, since a seam tested before its installer has run would be reported as unset. On
    // failure the seams already set stay in place; the caller decides what to do with the false
    // result.
    const std::string missing = Runner_MissingServices();
    if (missing.empty())
        return true;
    ErrorConsole->Output("Runner services not set: %s\n", missing.c_str());
    return false;
}

// Gathers three lists into one: the seams tested here, then the interpreter's, then the library's.
// Where this function can name the expected target it compares with that exact function, so a hook
// that something else has since replaced is reported too, and not just an empty one. The
// camera-script entry is tested for null alone, as its target is not named here.
std::string Runner_MissingServices()
{
    const RunTickServices& tick = g_RunTickServices;
    // Each entry's test is worked out while the array is built, so the result describes the hooks
    // at the moment of this call and has to be asked for again after a change.
    const RunnerSeam seams[] = {
        {"out-of-memory report", MemoryManager::GetOutOfMemoryHook() == ReportOutOfMemory},
        {"allocator's messages", MemoryManager_GetMessageOutput() == AllocatorMessage},
        {"message pump", host::GetMessagePump() == ProcessMessages},
        {"engine clock", Run_GetClock() == host::EngineClock()},
        {"message box", Message_GetBoxShow() == ShowWindowMessageBox},
        {"pointer input", tick.copyPointerInput == IO_CopyPointerRecords},
        {"frame messages", tick.processMessages == ProcessMessages},
        {"window size", tick.applyWindowRect == GR_Display_ApplyPendingWindowSize},
        {"display reset", tick.resetDevice == GR_ResetDisplay},
        {"frame begin", tick.beginFrame == GR_BeginFrame},
        {"frame end", tick.endFrame == GR_EndFrame},
        {"frame", tick.frame == Run_Frame},
        {"virtual keys", tick.drawVirtualKeys == VirtualKey_Draw},
        {"audio tick", tick.audioTick == Audio_Tick},
        {"audio render step", tick.audioRenderStep == Audio_RenderStep && Audio_RenderFeedersInstalled()},
        {"audio frame rate", g_SoundHardwareFrameRate == GameFrameRate},
        {"audio overlays", Runner_AudioOverlaysInstalled()},
        {"sequence audio", SequenceAudioHooks_Installed()},
        {"pending room", tick.handlePendingRoom == Run_HandlePendingRoom},
        {"saved-game blocks", SaveGameHooks_EngineInstalled()},
        {"collector's room test", g_GCEngineHooks.roomExists == RoomIsCurrent},
        {"layer-script instance", g_GCEngineHooks.layerScriptSelf == Layer_ScriptSelf},
        {"camera-script instance", g_GCEngineHooks.cameraScriptSelf != nullptr},
        {"skeletal animation", Animation_HooksInstalled()},
        {"particle drawing", Runner_ParticleDrawHooksInstalled()},
        {"asynchronous events on sequences", g_AsyncEventHooks.sequences == Sequence_RunAsyncEvent},
        {"physics", Physics_HooksInstalled()},
        {"buffers' surfaces and vertex buffers", Graphics_BufferHooksInstalled()},
        {"input's window points", Graphics_InputHooksInstalled()},
        {"layer effects", FX_LayerHooksInstalled()},
        {"room cameras", Camera_RoomHooksInstalled()},
        {"sprite sequences", g_SpriteSequenceHooks.load == Sequence_LoadSpriteSequence},
        {"display variables", g_VariableDisplayHooks.multisampleMask == GR_Display_MultisampleMask},
        {"layer sequences", Sequence_LayerHooksInstalled()},
        {"drawing's frame loop", Runner_GraphicsHooksInstalled()},
        {"device frame overlay", Runner_DeviceFrameHooksInstalled()},
        {"video update", tick.videoUpdate == Video_Update},
        {"downloaded sprites' bounding boxes", g_SpriteChangedHook == Sprite_InvalidateBBoxes},
        {"background downloads", g_BackgroundDownload == Background_StartHttpLoad},
        {"media files' sound", host::GetMediaSoundOutputMaker() == MediaSound_Create},
        {"stream files", g_StreamFileAreas.savePath == LoadSave_ResolveSavePath &&
                             g_StreamFileAreas.bundlePath == LoadSave_ResolveBundlePath},
        {"joystick probe", g_JoystickDeviceChange == Run_CheckJoysticks},
        {"game folders",
         g_GameFolders.dataDirectory == GetDataDirectory && g_GameFolders.saveDirectory == GetSaveDirectory},
    };
    std::string missing = Runner_MissingOf(seams, std::size(seams));
    // Both lists are made before the first pass, and the braced list keeps the strings alive until
    // the loop ends, so the reference stays valid.
    for (const std::string& more : {Runner_MissingVMServices(), Runner_MissingLibraryServices()}) {
        // The separator goes in only between two texts that are not empty. With "frame" from
        // above, nothing from the interpreter and "x" from the library, the result is "frame, x"
        // and has no doubled comma.
        if (!missing.empty() && !more.empty())
            missing += ", ";
        missing += more;
    }
    return missing;
}
