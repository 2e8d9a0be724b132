#include "Zorvane.h"

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_CrashReport.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/Variable_Global.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Function_Camera.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/IO/IO_HighScore.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_XInput.h"
#include "Files/Support/LoadSave.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "Files/Runner/Runner_Messages.h"
#include "Files/Runner/Runner_Scheduler.h"
#include "Files/Runner/Runner_Globals.h"
#include "Files/Runner/Runner_Ini.h"
#include "Files/Runner/Runner_Init.h"
#include "Files/Runner/Runner_Prepare.h"
#include "Files/Runner/Runner_Services.h"
#include "Files/Runner/Runner_Splash.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Host/Crash/CrashHandler.h"
#include "Host/Entry/CommandLineText.h"
#include "Host/Os/Clock.h"
#include "Host/Os/TempDirectory.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Pages.h"
#include "Platform/Thread.h"
#include "Zorvane_CommandLine.h"
#include <ZorvaneVersion.h> // generated into the build tree
#include "multiplayer/Rollback_Functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
// Frames the splash screen is drawn for.
constexpr int32_t kSplashFrames = 5;

// Each pass starts from "data.win" beside the executable when it can be opened; "-game", read
// afterwards, overrides it.
void FindGameBesideProgram()
{
    MemoryManager::Free(g_GameFilePath);
    g_GameFilePath = nullptr;
    std::string path = GetProgramPath();
    size_t separator = path.find_last_of('/');
    if (separator == std::string::npos)
        return;
    path.resize(separator + 1);
    path += "data.win";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::fclose(file);
    g_GameFilePath = KKStrDup(path.c_str());
}

// The game file the command line names, made absolute; as given when it cannot be.
std::string AbsoluteGamePath(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return "";
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::string(path) : absolute.string();
}

bool Runner_InitGraphics()
{
    ErrorConsole->Output("GR_Init() (OpenGL 4.5)\n");
    const GeneralSettings& settings = g_GeneralSettings;
    if (!GR_D3D_InitDevice(nullptr, settings.windowWidth, settings.windowHeight, settings.flags))
        return false;
    GR_Surface_SetApplicationSurfaceSize(static_cast<int32_t>(settings.applicationSurfaceWidth),
                                         static_cast<int32_t>(settings.applicationSurfaceHeight));
    ErrorConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    ErrorConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    GR_D3D_LateInit();
    return true;
}

void ShowSplash()
{
    if (g_NoSplash || !SplashWanted())
        return;
    for (int32_t i = 0; i < kSplashFrames; ++i) {
        GR_BeginFrame();
        DrawSplash(i);
        ProcessMessages();
    }
    DrawSplash(-1);
}

// A game that cannot be played ends with the reason on one line of standard error.
void ReportLoadFailure(const std::string& reason)
{
    CommandLine_Complain(std::string("cannot load the game ") + Runner_GameFilePath() + ": " + reason, false);
    g_ExitCode = 1;
}

// The load proper and preparation; false, with the failure reported, when the game cannot be played.
bool LoadAndPrepareGame()
{
    // The tables the load makes are given their pages as they are made.
    MemoryPagesGiven giving;
    if (!LoadGameData()) {
        DebugConsole.Output("Failed to load the game\n");
        ReportLoadFailure(Form_LoadFailure());
        return false;
    }
    Variable_Global_InitTable();
    ErrorConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
        ReportLoadFailure("its data could not be prepared (the console says why)");
        return false;
    }
    return true;
}

// The load proper, preparation and the start of the first room. A game that fails to load or to
// prepare is not started, and the process reports the failure in its exit code.
void LoadAndStartGame()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRC32_Init();
    if (!LoadAndPrepareGame())
        return;
    ErrorConsole->Output("Run_Start\n");
    Run_Start(Runner_GameFilePath());
    Audio_PostSystemStatusEvent();
}
} // namespace

namespace {
bool EarlyInit()
{
    GR_RegisterEmbeddedImageSource(GR_BuiltInImageBlock);
    Timing_Init();
    CRC32_Init();
    MemoryManager::Init();
    TempDirectory_Init();
    GR_InitCircleTable();
    OS_PlatformInit();
    GR_AppSurface_Reset();
    GR_GUI_Reset();
    GR_Window_ResetPorts();
    Particles_Init();
    Run_InitState();
    Variable_BuiltIn_Init();
    InitRollbackVariables();
    Path_Init();
    HighScore_Reset();
    Run_Reset();
    InitCameraFunctions();
    ProcessMessages();
    return true;
}

bool Startup(const char* gamePath)
{
    ErrorConsole->Output("Create Error Form\n");
    // "-debugoutput" asked to see the start-up on the debug console; otherwise the error console
    // keeps its text.
    if (ErrorConsole != &DebugConsole)
        ErrorConsole = Runner_ErrorStreamConsole();
    ErrorConsole->Output("\n***************************************\n*     Kiko Games Runner v%d.%d(%d)[r%d]    *\n"
                         "***************************************\t \n",
                         ZV_RUNNER_MAJOR, ZV_RUNNER_MINOR, ZV_RUNNER_PATCH, ZV_RUNNER_REVISION);
    if (g_MainThreadSlot == TLS_OUT_OF_INDEXES)
        g_MainThreadSlot = TLS_Alloc();
    TLS_SetValue(g_MainThreadSlot, reinterpret_cast<void*>(1));

    if (!RunnerLoadGame(gamePath)) {
        if (g_ExitCode == 0)
            g_ExitCode = 1;
        return false;
    }
    ErrorConsole->Output("Get Resolution\n");
    if (!Code_Load(g_pGameFile, g_GameFileSize, InitZVLFunctions)) {
        ReportLoadFailure(std::string("its code could not be read: ") + Form_LoadFailure());
        return false;
    }
    LoadSave_SetSaveDirectory(GetSaveDirectory());
    LoadSave_RemoveAbandonedSaves();
    HighScore_Load();

    ErrorConsole->Output("Create Window\n");
    GR_Window_Create(g_GeneralSettings.windowWidth, g_GeneralSettings.windowHeight);
    // The pads start on their first need (Gamepad_Start).
    ErrorConsole->Output("Init Graphics\n");
    if (!Runner_InitGraphics()) {
        ReportLoadFailure("no graphics device could be made (the console says why)");
        return true;
    }
    ErrorConsole->Output("IO Init\n");
    IO_Init();
    ErrorConsole->Output("Process Messages\n");
    ProcessMessages();
    ErrorConsole->Output("Splash!\n");
    ShowSplash();
    ErrorConsole->Output("Start Frame\n");
    GR_BeginFrame();
    // The particle shape textures are made when a particle of their shape is first drawn.
    ErrorConsole->Output("Part Create Textures\n");
    ErrorConsole->Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    ErrorConsole->Output("VM Init\n");
    VM_InitBreakpoints();
    Debug_StartServer();
    ErrorConsole->Output("Create Load Form\n");
    ErrorConsole->Output("Do The Work\n");
    LoadAndStartGame();

    if (g_SpineErrorCount >= 1)
        KKError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                g_SpineErrorCount, g_SpineErrorText);
    return true;
}

// A script exception that leaves a start-up step ends the process through the unhandled-exception
// path, which reports it and sets the exit code.
template <typename Step> auto CatchScriptExceptions(Step step)
{
    try {
        return step();
    } catch (const KKZVLException& exception) {
        HandleUnhandledException(exception.Value());
    }
}
// "-profiledump" that wrote nothing says why, and the run ends with an error code.
void ReportProfileDump()
{
    std::string problem;
    if (g_Profiler.DumpError() != nullptr)
        problem =
            std::string("cannot write the profile dump to ") + g_Profiler.DumpFile() + ": " + g_Profiler.DumpError();
    else if (g_ProfileDumpFile != nullptr && g_ProfileDumpFile[0] != '\0' && g_Profiler.DumpFile() == nullptr)
        problem = "-profiledump wrote nothing: this game file turns the debugger, and with it the profiler, off";
    if (problem.empty())
        return;
    CommandLine_Complain(problem, false);
    if (g_ExitCode == 0)
        g_ExitCode = 1;
}

} // namespace

bool RunnerEarlyInit()
{
    return CatchScriptExceptions(EarlyInit);
}

bool RunnerStartup(const char* gamePath)
{
    return CatchScriptExceptions([gamePath] { return Startup(gamePath); });
}

void RunnerEndIO()
{
    IO_End();
    g_Profiler.DumpAtEnd();
}

int Zorvane_Main(int argc, char** argv)
{
    tagIConsole* initialErrorConsole = ErrorConsole;
    g_ExitCode = 0;
    if (CommandLine_WantsHelp(argc, argv)) {
        std::fputs(CommandLine_Usage(), stdout);
        return 0;
    }
    if (CommandLine_WantsVersion(argc, argv)) {
        std::fputs(CommandLine_Version(), stdout);
        return 0;
    }
    g_CommandLine = host::BuildCommandLine(argc, argv);
    if (!Runner_InstallServices())
        return 1;
    RenameAtFiles();

    do {
        g_RestartFlag = false;
        FindGameBesideProgram();
        ParseCommandLine(g_CommandLine);
        Runner_ApplyStartFlags();
        if (g_CrashHandling) {
            host::SetCrashScriptReporter(Code_CrashScriptReport);
            host::InstallCrashHandlers(g_DumpDirectory, g_FullDumps);
        }
        // No game given stays null, for the open-file dialog.
        const std::string absoluteGamePath = AbsoluteGamePath(g_GameFilePath);
        const char* gamePath = g_GameFilePath != nullptr ? absoluteGamePath.c_str() : nullptr;
        if (!RunnerEarlyInit())
            return 0;
        SetSchedulerResolution(g_TimerPeriodMin);
        g_QuitRequested = false;
        bool gameRun = RunnerStartup(gamePath);
        // A stop asked for during start-up (a SIGTERM while waiting for the editor) ends the game
        // before its first frame.
        if (g_QuitRequested)
            g_RunState = 0;
        Run_MainLoop();
        if (g_RunState == 0)
            CatchScriptExceptions(Run_EndGame);
        RunnerEndIO();
        if (gameRun)
            ReportProfileDump();
        PostQuitMessage_Main();
        RunnerShutdown();
        // The quit message went to the window that the shutdown destroyed.
        ForgetQuitMessage();
        if (gameRun)
            RunnerPrepareRelaunch();
        Run_FreeState();
        ResetDataDirectory();
    } while (g_RestartFlag);

    SetSchedulerResolution(0);
    CommandLine_Reset();
    ErrorConsole = initialErrorConsole;
    return g_ExitCode;
}
