/*
 * Registers the built-in functions family by family, and takes a pass apart again at its end. The
 * shutdown works from users to what they use: playback and sockets stop first, then rooms,
 * instances and assets go, then the code tables and the game file, then the device and its window.
 * Pending requests, buffers, data structures and the collector follow, and the debugger link
 * closes last. RunnerShutdown wraps the whole sequence so that a script exception thrown in it
 * reaches the handler for unhandled ones.
 */
#include "Files/Runner/Runner_Init.h"

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/IO/IO_BufferAsync.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/IO/IO_HighScore.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Video/Video_Player.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_InstanceState.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/Profiler.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_MotionPlanning.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Function/Function_LiveTile.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Network.h"
#include "Files/Function/Function_Particle.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Function/Kiko_Functions.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Function/Function_Gpu.h"
#include "Files/Function/Function_Shader.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/IO/IO_Http.h"
#include "Files/Function/Function_Http.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Path/Path_Main.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Function/Function_Time.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/Script/Script_Main.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Save.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Function/Function_Rollback.h"

// The shutdown empties the registry through Function_Free, so a later pass has to run this again
// before it links any code.
void InitZVLFunctions()
{
    // The high-score table is read once the save area is known (start-up, after the header pass).
    ErrorConsole->Output("HighScore..");
    // A label is printed before its registrars run, so when start-up stops part-way the last label
    // on the console tells which group was being registered.
    ErrorConsole->Output("Game..");
    InitGameFunctions();
    // Has no label of its own and runs under "Game..", so a stop in here shows that label.
    InitMotionPlanningFunctions();
    ErrorConsole->Output("Math..");
    InitMathFunctions();
    ErrorConsole->Output("Graphic..");
    InitGraphicFunctions();
    // No registrar runs under this label; the next call belongs to "File..".
    ErrorConsole->Output("Action..");
    ErrorConsole->Output("File..");
    InitFileFunctions();
    InitHttpFunctions();
    ErrorConsole->Output("Resource..");
    InitResourceFunctions();
    ErrorConsole->Output("Interaction..");
    InitInteractionFunctions();
    ErrorConsole->Output("3D..");
    InitGpuFunctions();
    ErrorConsole->Output("Particle..");
    Particles_RegisterFunctions();
    ErrorConsole->Output("Misc..");
    InitMiscFunctions();
    ErrorConsole->Output("Time..");
    TimeSource_RegisterFunctions();
    ErrorConsole->Output("DS..");
    InitDSFunctions();
    ErrorConsole->Output("Sound..");
    InitSoundFunctions();
    ErrorConsole->Output("Physics..");
    InitPhysicsFunctions();
    ErrorConsole->Output("Gamepad..");
    InitGamepadFunctions();
    ErrorConsole->Output("Buffers..");
    InitBufferFunctions();
    InitVertexBufferFunctions();
    ErrorConsole->Output("Networking..");
    InitNetworkFunctions();
    ErrorConsole->Output("Shaders..");
    InitShaderFunctions();
    InitVertexFormatFunctions();
    ErrorConsole->Output("Kiko..");
    InitKikoFunctions();
    // This call and the next print nothing, so both count under "Kiko.." on the console.
    InitWin8Functions();
    InitLayerFunctions();
    ErrorConsole->Output("Multiplayer..");
    InitRollbackFunctions();
    ErrorConsole->Output("Fini\n");
}

namespace {
void Shutdown()
{
    // The sound's buffers point into the game file: the audio goes before the file is freed. The
    // video's decoding threads stop first, and its sound leaves the mixer with it.
    Video_Shutdown();
    Audio_Quit();
    Gesture_Shutdown();
    Socket_FreeAll();
    Sequences_Shutdown();
    HighScore_Save();
    g_CameraManager.Reset();
    Function_Free();
    Motion_Grid_DestroyAll();
    Room_Free();
    CInstance_DeleteAll();
    Run_ReleaseCarryList();
    CollisionPairs_Free();
    Object_FreeAll();
    Particles_Shutdown();
    Sprite_Free();
    Shader_FreeAll();
    Background_Free();
    Texture_FreeAll();
    Script_Free();
    Variable_BuiltIn_Shutdown();
    GR_Text_Shutdown();
    Font_Shutdown();
    FileFunctions_CloseAll();
    TimeLine_Free();
    Path_Free();
    Code_FreeTables();
    // Loaders keep pointers into the game file, so the assets, scripts and code tables above are
    // freed while its memory is still there. Something new that points into the file has to be
    // released before this line.
    FreeGameData();
    g_Profiler.Free();
    // The device goes before the window that it presents to, and after the shaders and textures,
    // which are freed above while it still exists.
    GR_ReleaseDevice();
    GR_Window_Destroy();
    // Forgets a game load that was queued but not carried out, so it does not stay behind for a
    // later pass.
    Run_ClearQueuedGameLoad();
    // Pending buffer requests are dropped before FreeAllBuffers below, so none is left waiting on
    // a buffer that is already gone.
    Buffer_ClearAsyncRequests();
    Dialog_CloseAsync();
    Gif_DiscardOpenRecordings();
    HTTP_Shutdown();
    Async_FreeAllRequests();
    FreeAllBuffers();
    VertexBuffer_FreeAll();
    GC_EndGame();
    DS_FreeAll();
    // The full collection runs after the data structures are freed and before GC_Shutdown, since
    // it needs a collector that is still set up.
    GC_FullCollect();
    GC_Shutdown();
    // The debugger link of the pass goes with it.
    Debug_Shutdown();
}
} // namespace

void RunnerShutdown()
{
    // The try covers the whole sequence: when one finaliser throws, those after it do not run, and
    // the exception's value goes to the handler. Exceptions of other types pass on to the caller.
    try {
        Shutdown();
    } catch (const KKZVLException& exception) {
        HandleUnhandledException(exception.Value());
    }
}
