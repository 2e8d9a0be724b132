/*
 * Runs the game's end of a debugger link: it opens a TCP server for an editor, turns received
 * packets into replies or changes of run state, and halts the VM for breakpoints, steps and
 * errors. Debug_StartServer fills g_DebugLink and creates the server; Debug_Update then services
 * it, and packets reach ProcessDebugPacket through DebugLinkHandler. Pause and step commands only
 * set fields of g_DebugLink, which Debug_PauseLoop, Debug_CheckInstruction and Debug_StepStops
 * read afterwards. Debug_Update and Debug_ServeFromThread take the breakpoint words out before
 * packets are handled and patch them in again after.
 */
#include "Files/Debug/Debug_NetworkInterface.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "Files/Code/VM_Lines.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Debug/Debug_Breakpoints.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_Inspect.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_RunnerHooks.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Host/Os/Clock.h"
#include "Host/Os/MessagePump.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Null whenever no server is listening; it is assigned only after Debug_CreateServer succeeds, and
// owns the kkServer in it.
DebugServer* g_pDebugServer = nullptr;
DebugLinkState g_DebugLink;
DebuggerRunnerHooks g_DebuggerRunnerHooks;

namespace {
constexpr int64_t PING_INTERVAL_US = 500000;
constexpr char PING_TEXT[] = "ZVS:Ping";
constexpr uint32_t PAUSE_LOOP_SLEEP_MS = 1;
constexpr uint32_t THREAD_PERIOD_MS = 16;
constexpr int32_t SERVICE_INSTRUCTIONS = 20000;
constexpr int64_t SERVICE_SILENCE_US = 500000;
constexpr uint32_t START_WAIT_SLEEP_MS = 5;

float g_FpsReal = 0.0f;
int32_t g_Fps = 0;

// The one client of the debugger server reaches the link through these.
class DebugLinkHandler : public kkDebugLink {
public:
    // The pings only announce the game, so the ping socket is closed once an editor has logged in.
    // OnDisconnect does not reopen it.
    void OnLogin(kkSocket*) override
    {
        DebuggerDestroyIPSocket();
        Debug_SetConnected(true);
    }
    void OnPacket(kkSocket* client, IBuffer* replyBuffer, const uint8_t* data, int32_t size) override
    {
        ProcessDebugPacket(client, replyBuffer, data, size);
    }
    // A client that drops while the game is stopped must not leave it stopped: lifting the pause
    // lets Debug_PauseLoop, which is what called in here, return to the game.
    void OnDisconnect(kkSocket*) override
    {
        Debug_ClearBreakpoints();
        Debug_SetPause(false);
        Debug_SetConnected(false);
    }
};

DebugLinkHandler g_LinkHandler;

// The debugger thread record: a stop flag guarded by "TermMutex".
struct DebugThreadRecord {
    Thread thread;
    Mutex termMutex{"TermMutex"};
    bool stop = false;
};

// Null while no debugger thread exists; Debug_StartThread and Debug_StopThread both rely on that.
DebugThreadRecord* g_pDebugThread = nullptr;

// Counts one for each execution in the prev chain plus the calls inside it, so nested executions
// add to the depth. Two chained frames with callDepth 2 and 0 give 3 + 1 = 4.
int32_t CallDepthTotal()
{
    uint32_t depth = 0;
    for (VMExec* frame = g_pCurrentExec; frame != nullptr; frame = frame->prev)
        depth += 1 + static_cast<uint32_t>(frame->callDepth);
    return static_cast<int32_t>(depth);
}

void ProcessServer()
{
    if (g_pDebugServer != nullptr && g_pDebugServer->server != nullptr)
        kkServer_Process(g_pDebugServer->server);
}

// The other functions test g_pDebugServer before using the server, so it is cleared here; a second
// call then does nothing.
void DestroyServer()
{
    if (g_pDebugServer == nullptr)
        return;
    delete g_pDebugServer->server;
    delete g_pDebugServer;
    g_pDebugServer = nullptr;
    g_VMDebuggerAttached = false;
    // Without a server no editor can end the start-up wait.
    g_DebugLink.waitingForDebugger = false;
}

void Ping()
{
    if (!g_DebugLink.pingEnabled)
        return;
    const int64_t now = Timing_Time();
    // The gap must be exceeded: 500000 after the last ping still returns, 500001 sends.
    if (now - g_DebugLink.lastPingTime <= PING_INTERVAL_US)
        return;
    Socket_Lock();
    // Noted before the send, so a missing socket or a failed send is retried at the normal pace
    // and not on every update.
    g_DebugLink.lastPingTime = now;
    DebugConsole.Output("PingIP %s Port:%d\n", g_DebugLink.pingAddress != nullptr ? g_DebugLink.pingAddress : "",
                        g_DebugLink.pingPort);
    // DebuggerCreateIPSocket enables pings only for a slot of 0 or more, so just the upper bound
    // needs a test here.
    kkSocket* socket = g_DebugLink.pingSocket < SOCKET_TABLE_SIZE ? Socket_Get(g_DebugLink.pingSocket) : nullptr;
    if (socket != nullptr) {
        // The terminating zero is left out, so "ZVS:Ping" goes out as 8 bytes.
        const int32_t sent = kkSocket_WritePacket(socket, g_DebugLink.pingAddress, g_DebugLink.pingPort, PING_TEXT,
                                                  static_cast<int32_t>(sizeof(PING_TEXT) - 1), true);
        DebugConsole.Output("---sent= %d\n", sent);
    }
    Socket_Unlock();
}

// Newer games keep each sample until the array is full and drop later ones while it stays full;
// older games keep only a sum and a count, enough for a mean.
void SampleFrameRate()
{
    if (Runner_IsNewerGame()) {
        if (g_DebugLink.fpsSamples == nullptr)
            g_DebugLink.fpsSamples =
                static_cast<float*>(MemoryManager::Alloc(sizeof(float) * DEBUG_FPS_SAMPLES, __FILE__, __LINE__, true));
        if (g_DebugLink.fpsSampleCount < DEBUG_FPS_SAMPLES)
            g_DebugLink.fpsSamples[g_DebugLink.fpsSampleCount++] = g_FpsReal;
    } else {
        g_DebugLink.fpsSum += g_FpsReal;
        ++g_DebugLink.fpsCount;
    }
}

// Remembers where the step starts (line, source and total call depth) for Debug_StepStops to
// compare with. Without a running frame the line stays -1 and the source null, so the first line
// reached in any source counts as a new place.
void StepCommand(int32_t mode)
{
    g_DebugLink.referenceLine = -1;
    g_DebugLink.referenceSource = nullptr;
    g_DebugLink.referenceDepth = 0;
    if (VMExec* frame = g_pCurrentExec; frame != nullptr) {
        g_DebugLink.referenceLine = VM_LineOf(VM_FrameLineTable(frame), VM_FrameSource(frame), frame->pc);
        g_DebugLink.referenceSource = VM_FrameSource(frame);
        g_DebugLink.referenceDepth = static_cast<uint32_t>(CallDepthTotal());
    }
    g_DebugLink.paused = false;
    g_DebugLink.stepMode = mode;
}

// Serves before it looks at the stop flag, so there is at least one pass, and a stop requested
// during the sleep takes effect after one more pass.
int64_t DebugThreadProc(Thread* thread)
{
    auto* record = static_cast<DebugThreadRecord*>(thread->userArg);
    for (;;) {
        Debug_ServeFromThread([] { ProcessServer(); });
        record->termMutex.Lock();
        // Copied under the lock, so the mutex is held neither while serving nor while sleeping and
        // Debug_StopThread can set the flag without a long wait.
        const bool stop = record->stop;
        record->termMutex.Unlock();
        if (stop)
            break;
        Sleep_ms(THREAD_PERIOD_MS);
    }
    return 0;
}

// No address, or one of this machine's loopback addresses.
bool IsLoopbackAddress(const char* address)
{
    return address == nullptr || address[0] == '\0' || std::strncmp(address, "127.", 4) == 0 ||
           std::strcmp(address, "localhost") == 0 || std::strcmp(address, "::1") == 0;
}

// With g_DebugMode off the server may always start; with it on, either the newDebugger setting or
// a newer game is needed.
bool StartsServer()
{
    if (!g_DebugMode)
        return true;
    return g_DebuggerRunnerHooks.iniSettings().newDebugger || Runner_IsNewerGame();
}
} // namespace

void Debug_InitRemoteInterface() {}

// Tries up to DEBUG_PORT_ATTEMPTS ports and, on success, hands the listening server to the holder.
// g_DebugLink.serverPort ends as the port really in use, or as the last one tried when all
// attempts fail.
bool Debug_CreateServer(DebugServer* holder)
{
    if (holder == nullptr || !holder->enabled) {
        DebugConsole.Output("m_Debugger already set\n");
        return false;
    }
    const char* named = g_DebuggerRunnerHooks.iniSettings().address;
    // A null or empty address counts as loopback, so wherever this is false the name is real text
    // and can be printed and bound.
    bool loopback = IsLoopbackAddress(named);
    if (!loopback && !g_DebuggerRemote) {
        // A game's own options may not open the machine to the network: only the player may.
        OutputConsole.Output("The debugger listens on 127.0.0.1, not on %s: -debugremote lets it listen there\n",
                             named);
        loopback = true;
    }
    for (int32_t attempt = 0; attempt < DEBUG_PORT_ATTEMPTS; ++attempt) {
        DebugConsole.Output("Creating Debugger server port:%d\n", g_DebugLink.serverPort);
        auto* server = new kkServer(false);
        server->debugLink = &g_LinkHandler;
        std::snprintf(server->bindAddress, sizeof(server->bindAddress), "%s", loopback ? "127.0.0.1" : named);
        int32_t result = kkServer_Listen(server, SOCKET_TCP, g_DebugLink.serverPort, 1, true);
        if (result != 0 && !loopback) {
            // The named address is not one of this machine's: listen on every interface instead.
            server->bindAddress[0] = '\0';
            result = kkServer_Listen(server, SOCKET_TCP, g_DebugLink.serverPort, 1, true);
        }
        if (result == 0) {
            // Port 0 leaves the choice to the system, so the number actually given is read back
            // from the server.
            if (g_DebugLink.serverPort == 0)
                g_DebugLink.serverPort = kkServer_GetPort(server);
            holder->server = server;
            DebugConsole.Output("[DbgServer]%d\n", g_DebugLink.serverPort);
            return true;
        }
        delete server;
        // Starting from 7000 the attempts go 7000, 7001, 7002 and so on. Port 0 is not raised,
        // since 1 would be a fixed port and no longer a free choice.
        if (attempt + 1 < DEBUG_PORT_ATTEMPTS && g_DebugLink.serverPort != 0)
            ++g_DebugLink.serverPort;
    }
    return false;
}

void Debug_StartServer()
{
    if (g_GeneralSettings.debuggerDisabled != 0 || g_pDebugServer != nullptr || !StartsServer())
        return;
    DebugConsole.Output("Start debug server2\n");
    g_DebugLink.serverPort = g_GeneralSettings.debuggerPort;
    MemoryManager::Free(g_DebugLink.pingAddress);
    const DebuggerIniSettings ini = g_DebuggerRunnerHooks.iniSettings();
    // g_DebugLink owns this copy. Null, for a missing or empty address, also turns the pings off,
    // because DebuggerCreateIPSocket then returns early.
    g_DebugLink.pingAddress = ini.address != nullptr && ini.address[0] != '\0' ? KKStrDup(ini.address) : nullptr;
    g_DebugLink.pingPort = ini.pingPort;
    auto* holder = new DebugServer();
    // Must be set before the call below, which refuses a holder that is not enabled.
    holder->enabled = true;
    if (!Debug_CreateServer(holder)) {
        DebugConsole.Output("[DbgServer]Failed\n");
        delete holder;
        return;
    }
    g_pDebugServer = holder;
    g_VMDebuggerAttached = true;
    if (!Runner_IsNewerGame())
        g_ConsoleSettings.forwardToDebugger = Debug_CaptureOutput;
    DebuggerCreateIPSocket();
    // The editor can connect whenever it likes; holding the start for it is asked for.
    g_DebugLink.waitingForDebugger = g_WaitForDebugger;
}

// The thread is joined first because it reads g_pDebugServer and the link state, which are torn
// down after it. The whole sequence can run without a server or a thread, as the steps for them
// check for null.
void Debug_Shutdown()
{
    Debug_StopThread();
    DebuggerDestroyIPSocket();
    Debug_ClearBreakpoints();
    DestroyServer();
    // Compared first, so that a forwarder installed by someone else stays in place.
    if (g_ConsoleSettings.forwardToDebugger == Debug_CaptureOutput)
        g_ConsoleSettings.forwardToDebugger = nullptr;
    Debug_FreeTags();
    MemoryManager::Free(g_DebugLink.capture);
    MemoryManager::Free(g_DebugLink.fpsSamples);
    MemoryManager::Free(g_DebugLink.pingAddress);
    MemoryManager::Free(g_DebugLink.pendingErrorText);
    // A fresh state replaces the pointers just freed, so a later Debug_StartServer does not free
    // them again.
    g_DebugLink = DebugLinkState();
    g_BreakpointsLifted = false;
}

void DebuggerCreateIPSocket()
{
    if (g_DebugLink.pingAddress == nullptr)
        return;
    DebugConsole.Output("DebuggerCreateIPSocket\n");
    g_DebugLink.pingSocket = network_create_socket(SOCKET_UDP);
    g_DebugLink.pingEnabled = g_DebugLink.pingSocket >= 0;
}

// Called at login and again at shutdown; the slot number -1 keeps the second call from freeing a
// slot that may have a new owner.
void DebuggerDestroyIPSocket()
{
    if (g_DebugLink.pingSocket >= 0) {
        DebugConsole.Output("DebuggerDestroyIPSocket %d\n", g_DebugLink.pingSocket);
        Socket_FreeSlot(g_DebugLink.pingSocket);
        g_DebugLink.pingSocket = -1;
    }
    g_DebugLink.pingEnabled = false;
}

bool Debug_IsConnected()
{
    return g_DebugLink.connected;
}

// Connecting changes only the flag. Disconnecting also turns frame pacing on and the profiler off,
// so neither setting outlasts the editor's session.
void Debug_SetConnected(bool connected)
{
    g_DebugLink.connected = connected;
    if (connected) {
        DebugConsole.Output("Debugger connected\n");
        return;
    }
    DebugConsole.Output("Debugger disconnected\n");
    g_DebugLink.framePacing = true;
    g_Profiler.SetEnabled(false);
}

// Pausing and resuming both forget the step's reference line and source. Resuming also raises the
// game's window, unless it is fullscreen. A pending stepMode is left as it is.
void Debug_SetPause(bool paused)
{
    g_Profiler.SetPaused(paused);
    g_DebugLink.paused = paused;
    g_DebugLink.referenceLine = -1;
    g_DebugLink.referenceSource = nullptr;
    if (!paused && !GR_Window_GetFullscreen())
        GR_Window_BringToFront();
}

void Debug_Update()
{
    if (g_pDebugServer == nullptr)
        return;
    // Debug_CheckInstruction measures the silence from this moment, so a regular update keeps it
    // from calling in here from the middle of a script.
    g_DebugLink.lastServiceTime = Timing_Time();
    Debug_RefillWatchBudget();
    Debug_DropStaleBreakpoints();
    // Packets may replace the breakpoint list, so the original words go back first and the list as
    // it stands afterwards is patched in below.
    VM_RestoreBreakpointWords();
    ProcessServer();
    // Packet handlers run inside ProcessServer, so the server is tested again before the rest of
    // the update uses the link.
    if (g_pDebugServer == nullptr)
        return;
    Debug_DropStaleBreakpoints();
    VM_PatchBreakpoints();
    // The first update made while not paused drops this flag; from then on Debug_WaitForDebugger
    // holds the start only until breakpointsReceived is set.
    if (g_DebugLink.waitingForDebugger && !g_DebugLink.paused)
        g_DebugLink.waitingForDebugger = false;
    Ping();
    bool sample = true;
    if (g_DebugLink.paused) {
        Debug_PickInstance();
        // A paused game draws no meaningful frame rate, so no sample is taken.
        sample = !g_DebugLink.paused;
    }
    if (sample)
        SampleFrameRate();
    // The quit command only raises a flag, because its handler runs inside the server's own
    // processing. The server is deleted here, after that has returned and the client is gone.
    if (!g_DebugLink.connected && g_DebugLink.quitRequested) {
        DebugConsole.Output("Killing debug server\n");
        g_DebugLink.quitRequested = false;
        DestroyServer();
    }
}

namespace {
// The window's mouse runs on while the game is paused, so its live position is the one to test.
int32_t InstanceUnderMouse()
{
    if (Run_CurrentRoom == nullptr)
        return -1;
    int32_t windowX = 0, windowY = 0, x = 0, y = 0;
    IO_PendingMousePosition(&windowX, &windowY);
    GR_Window_ToRoomCoords(windowX, windowY, &x, &y);
    constexpr uint32_t kNotPickable = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_DEFERRED;
    // Any one of the three flags rules an instance out. The first hit in the order of the active
    // list wins, and -1 means nothing was hit.
    for (CInstance* instance = Run_CurrentRoom->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        if ((instance->m_instanceFlags & kNotPickable) == 0 &&
            Collision_Point(instance, static_cast<float>(x), static_cast<float>(y), true))
            return instance->m_id;
    return -1;
}
} // namespace

// Holds the game here while still serving packets. Returns true when a step was asked for, and
// false when the game was resumed or the server is gone.
bool Debug_PauseLoop()
{
    g_DebugLink.paused = true;
    for (;;) {
        Debug_PickInstance();
        // Kept fresh so that a long pause is not taken for silence by Debug_CheckInstruction once
        // the game runs on.
        g_DebugLink.lastServiceTime = Timing_Time();
        host::PumpMessages();
        ProcessServer();
        // Tested before the paused flag: StepCommand clears paused too, so the other order would
        // report a step as a plain resume.
        if (g_DebugLink.stepMode >= 0)
            return true;
        if (!g_DebugLink.paused || g_pDebugServer == nullptr)
            return false;
        Sleep_ms(PAUSE_LOOP_SLEEP_MS);
    }
}

// Acts only when the button changes state, so holding it down picks once. A press on empty space
// stores -1, which replaces the earlier pick.
void Debug_PickInstance()
{
    const bool down = IO_PendingButtonDown(1);
    if (down == g_DebugLink.lastMouseDown)
        return;
    g_DebugLink.lastMouseDown = down;
    if (down)
        g_DebugLink.pickedInstance = InstanceUnderMouse();
}

void ProcessDebugPacket(kkSocket* connection, IBuffer* writeBuffer, const uint8_t* data, int32_t size)
{
    // The header is four 32-bit words, 16 bytes in all; anything shorter has no command to read.
    if (data == nullptr || size < 16 || writeBuffer == nullptr)
        return;
    DebugRequest request(data, size);
    // Three header words are read past; the fourth, at byte 12, is the command, and the request is
    // left at the command's own data.
    request.U32();
    request.U32();
    request.U32();
    const uint32_t command = request.U32();
    switch (command) {
    case DEBUG_CMD_STATUS:
    case DEBUG_CMD_INSTANCES:
    case DEBUG_CMD_STRUCTS:
    case DEBUG_CMD_WATCHES:
    case DEBUG_CMD_FRAME:
    case DEBUG_CMD_ARRAYS:
    case DEBUG_CMD_DS_PAGES:
    case DEBUG_CMD_BUFFERS:
    case DEBUG_CMD_DS_STORE:
    case DEBUG_CMD_PIXELS:
    case DEBUG_CMD_BATCH:
        Debug_Reply(connection, writeBuffer, command, request);
        break;
    case DEBUG_CMD_GAME_DATA:
        Debug_SendGameData(connection, writeBuffer);
        break;
    case DEBUG_CMD_PAUSE:
        g_Profiler.SetPaused(true);
        g_DebugLink.paused = true;
        g_DebugLink.referenceLine = -1;
        g_DebugLink.referenceSource = nullptr;
        break;
    case DEBUG_CMD_RESUME:
        Debug_SetPause(false);
        break;
    case DEBUG_CMD_STEP:
        StepCommand(request.S32());
        break;
    case DEBUG_CMD_BREAKPOINTS:
        Debug_ReadBreakpoints(request);
        break;
    case DEBUG_CMD_RESTART:
        // The original words are back in place before the restart is requested, and the lifted
        // flag stays up until Debug_ReapplyBreakpoints clears it.
        g_BreakpointsLifted = true;
        VM_RestoreBreakpointWords();
        Run_DebuggerRestartRequested = true;
        Command_RestartGame();
        // Without this a restart asked for during a pause would stay stuck in Debug_PauseLoop.
        if (g_DebugLink.paused)
            Debug_SetPause(false);
        break;
    case DEBUG_CMD_PICKED:
        Debug_BeginPacket(writeBuffer, DEBUG_CMD_PICKED);
        writeBuffer->WriteNumber(BUFFER_S32, g_DebugLink.pickedInstance);
        Debug_EndPacket(connection, writeBuffer);
        break;
    case DEBUG_CMD_QUIT:
        g_DebugLink.quitRequested = true;
        DebugConsole.Output("Got Debugger quit command\n");
        break;
    case DEBUG_CMD_DEBUG_INFO:
        Debug_SendKKDebug(connection, writeBuffer);
        break;
    default:
        DebugConsole.Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
        break;
    }
}

// Formats a tag and appends it to the list. At DEBUG_TAG_LIMIT the tag is dropped and tagOverflow
// records the loss.
void Debug_AddTag(uint32_t kind, const char* format, ...)
{
    if (g_DebugLink.tagCount >= DEBUG_TAG_LIMIT) {
        g_DebugLink.tagOverflow = true;
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and a terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[sizeof(text) - 1] = '\0';
    if (g_DebugLink.tagCount == g_DebugLink.tagCapacity) {
        // Grows 64, 128, 256 and so on. The byte copy moves the text pointers to the new array, so
        // only the old array is freed and not the texts.
        const int32_t capacity = g_DebugLink.tagCapacity == 0 ? 64 : g_DebugLink.tagCapacity * 2;
        auto* tags = static_cast<DebugTag*>(
            MemoryManager::Alloc(sizeof(DebugTag) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
        if (g_DebugLink.tags != nullptr) {
            std::memcpy(tags, g_DebugLink.tags, sizeof(DebugTag) * static_cast<size_t>(g_DebugLink.tagCount));
            MemoryManager::Free(g_DebugLink.tags);
        }
        g_DebugLink.tags = tags;
        g_DebugLink.tagCapacity = capacity;
    }
    // The tag owns this copy of the text until Debug_FreeTags releases it.
    g_DebugLink.tags[g_DebugLink.tagCount++] = DebugTag{kind, KKStrDup(text)};
}

void Debug_FreeTags()
{
    for (int32_t i = 0; i < g_DebugLink.tagCount; ++i)
        MemoryManager::Free(g_DebugLink.tags[i].text);
    MemoryManager::Free(g_DebugLink.tags);
    g_DebugLink.tags = nullptr;
    g_DebugLink.tagCount = g_DebugLink.tagCapacity = 0;
    g_DebugLink.tagOverflow = false;
}

void Debug_CaptureOutput(const char* text)
{
    if (text == nullptr)
        return;
    if (g_DebugLink.capture == nullptr) {
        g_DebugLink.capture = static_cast<char*>(MemoryManager::Alloc(DEBUG_CAPTURE_SIZE, __FILE__, __LINE__, true));
        g_DebugLink.captureUsed = 0;
    }
    const auto length = static_cast<int32_t>(std::strlen(text));
    // A text that does not fit is dropped whole, never cut, and a shorter one that comes later may
    // still get in.
    if (g_DebugLink.captureUsed + length >= DEBUG_CAPTURE_SIZE - 1)
        return;
    // The terminator is copied but not counted, so the next text overwrites it: "ab" then "cde"
    // gives captureUsed 2, then 5, and the buffer reads "abcde".
    std::memcpy(g_DebugLink.capture + g_DebugLink.captureUsed, text, static_cast<size_t>(length) + 1);
    g_DebugLink.captureUsed += length;
}

void Debug_StartThread()
{
    g_Profiler.SetPaused(true);
    if (g_pDebugThread != nullptr)
        return;
    g_pDebugThread = new DebugThreadRecord();
    g_pDebugThread->thread.userArg = g_pDebugThread;
    // On failure the record is removed, so Debug_StopThread has no thread to join and a later
    // start can try again.
    if (!g_pDebugThread->thread.Start(DebugThreadProc, g_pDebugThread, 1)) {
        delete g_pDebugThread;
        g_pDebugThread = nullptr;
    }
}

void Debug_StopThread()
{
    if (g_pDebugThread == nullptr)
        return;
    g_Profiler.SetPaused(false);
    g_pDebugThread->termMutex.Lock();
    g_pDebugThread->stop = true;
    g_pDebugThread->termMutex.Unlock();
    // The thread reads the mutex and the flag until it returns, so both may go only after the
    // join.
    g_pDebugThread->thread.Join();
    g_pDebugThread->termMutex.Destroy();
    delete g_pDebugThread;
    g_pDebugThread = nullptr;
}

// Ends the lifted state set by the restart command. The flag is cleared even without a server;
// patching needs one.
void Debug_ReapplyBreakpoints()
{
    g_BreakpointsLifted = false;
    if (g_pDebugServer == nullptr)
        return;
    Debug_DropStaleBreakpoints();
    VM_PatchBreakpoints();
}

bool Debug_TagsWanted()
{
    return Runner_IsNewerGame() && g_GeneralSettings.debuggerDisabled == 0;
}

void Debug_WaitForDebugger()
{
    if (g_pDebugServer == nullptr || !g_DebugLink.waitingForDebugger)
        return;
    OutputConsole.Output("Waiting for debugger to connect...\n");
    // The server is tested on every turn because Debug_Update may destroy it, and then nothing
    // could end the wait.
    while (g_pDebugServer != nullptr && (g_DebugLink.waitingForDebugger || !g_DebugLink.breakpointsReceived)) {
        host::PumpMessages();
        if (g_DebuggerRunnerHooks.quitRequested())
            return;
        Debug_Update();
        Sleep_ms(START_WAIT_SLEEP_MS);
    }
}

void Debug_ShowError(const char* text)
{
    MemoryManager::Free(g_DebugLink.pendingErrorText);
    // Kept only while the pause loop below serves packets, then freed. A null text becomes an
    // empty one, so the pointer is not null during an error.
    g_DebugLink.pendingErrorText = KKStrDup(text != nullptr ? text : "");
    // A step still pending would make Debug_PauseLoop return at once, so it is dropped first.
    g_DebugLink.stepMode = -1;
    if (Debug_TagsWanted())
        Debug_AddTag(DEBUG_TAG_MESSAGE, "Show error");
    Debug_PauseLoop();
    MemoryManager::Free(g_DebugLink.pendingErrorText);
    g_DebugLink.pendingErrorText = nullptr;
}

void Debug_SetFrameRates(float fpsReal, int32_t fps)
{
    g_FpsReal = fpsReal;
    g_Fps = fps;
}

int32_t Debug_Fps()
{
    return g_Fps;
}

bool Debug_FramePacing()
{
    return g_DebugLink.framePacing;
}

// Returns the word the VM is to carry out: normally the one passed in, or VM_STOP_WORD when a step
// ends here.
uint32_t Debug_CheckInstruction(VMExec* frame, int32_t pc, uint32_t word)
{
    // An evaluation runs inside the link's service and never stops for a step.
    if (Debug_IsEvaluating())
        return Debug_ChargeExpressionStep(frame, word);
    // A long script can keep the frame loop from servicing the link. The clock is read only once
    // per 20000 instructions, and an update follows only after more than half a second of silence.
    if (g_DebugLink.connected && ++g_DebugInstructionCount >= SERVICE_INSTRUCTIONS) {
        g_DebugInstructionCount = 0;
        if (Timing_Time() - g_DebugLink.lastServiceTime > SERVICE_SILENCE_US)
            Debug_Update();
    }
    if (g_DebugLink.stepMode >= 0 && !Debug_IsEvaluating() && Debug_StepStops(frame, pc))
        return VM_STOP_WORD;
    return word;
}

bool Debug_StepStops(VMExec* frame, int32_t pc)
{
    if (g_DebugLink.stepMode < 0 || frame == nullptr || VM_FrameSource(frame) == nullptr)
        return false;
    const int32_t line = VM_LineOf(VM_FrameLineTable(frame), VM_FrameSource(frame), pc);
    const bool sourceDiffers = VM_FrameSource(frame) != g_DebugLink.referenceSource;
    // One line covers many instructions, so nothing stops until the line or the source changes.
    if (!sourceDiffers && line == g_DebugLink.referenceLine)
        return false;
    bool stop;
    if (g_DebugLink.stepMode == 0)
        stop = true;
    else if (static_cast<uint32_t>(CallDepthTotal()) > g_DebugLink.referenceDepth)
        stop = false;
    else
        stop = g_DebugLink.stepMode != 2 || sourceDiffers;
    // A step stops once; without this reset the next new line would stop as well.
    if (stop)
        g_DebugLink.stepMode = -1;
    return stop;
}

// Pauses the game unless a condition says otherwise. Only newer games look up a condition, and a
// breakpoint without one always stops.
void Debug_BreakpointHit(VMExec* frame)
{
    if (Debug_IsEvaluating() || frame == nullptr)
        return;
    bool stop = true;
    if (Runner_IsNewerGame()) {
        // The pc is added to a byte pointer, so it counts as a byte offset from the start of the
        // frame's words.
        const auto address =
            reinterpret_cast<uint64_t>(reinterpret_cast<const uint8_t*>(VM_FrameWords(frame)) + frame->pc);
        const VMBreakpoint* entry = Debug_FindBreakpoint(address);
        if (entry != nullptr && entry->condition != nullptr) {
            IBuffer condition(entry->condition, static_cast<int32_t>(entry->conditionLength), BUFFER_FAST, 1, false);
            RValue result{};
            result.kind = KIND_UNSET;
            // Cleared before, so that an error seen afterwards comes from the condition, and
            // cleared again below, so that the game does not see it.
            g_ErrorFlag = false;
            Debug_EvaluateCondition(&result, &condition);
            // A condition that fails with an error stops the game too. Otherwise the result must
            // exceed 0.5: 1 stops, while 0 and 0.5 run on.
            stop = g_ErrorFlag || RValue_ToReal(&result) > 0.5;
            g_ErrorFlag = false;
            RValue_Free(&result);
        }
    }
    if (!stop)
        return;
    g_Profiler.SetPaused(true);
    if (g_pDebugServer != nullptr) {
        Debug_PauseLoop();
        g_Profiler.SetPaused(false);
    }
}

// Wraps the given function in the same lifting and patching of breakpoint words as Debug_Update.
// The serving flag goes up before the first of these steps and comes down after the last, so it
// covers them all.
void Debug_ServeFromThread(void (*serve)())
{
    Debug_SetThreadServing(true);
    Debug_DropStaleBreakpoints();
    VM_RestoreBreakpointWords();
    serve();
    Debug_DropStaleBreakpoints();
    VM_PatchBreakpoints();
    Debug_SetThreadServing(false);
}
