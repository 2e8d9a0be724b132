#pragma once
// The editor's debugger link: the TCP server for one editor, its state, the command table, the
// pause and step protocol and the link service called by the frame tick and the interpreter.

#include <cstdint>

class IBuffer;
struct VMExec;
struct kkServer;
struct kkSocket;

enum DebugCommand : uint32_t {
    DEBUG_CMD_STATUS = 1,
    DEBUG_CMD_GAME_DATA = 2,
    DEBUG_CMD_PAUSE = 3,
    DEBUG_CMD_RESUME = 4,
    DEBUG_CMD_STEP = 6,
    DEBUG_CMD_INSTANCES = 7,
    DEBUG_CMD_STRUCTS = 8,
    DEBUG_CMD_BREAKPOINTS = 9,
    DEBUG_CMD_WATCHES = 10,
    DEBUG_CMD_FRAME = 11,
    DEBUG_CMD_ARRAYS = 12,
    DEBUG_CMD_DS_PAGES = 13,
    DEBUG_CMD_RESTART = 14,
    DEBUG_CMD_PICKED = 15,
    DEBUG_CMD_BUFFERS = 16,
    DEBUG_CMD_DS_STORE = 17,
    DEBUG_CMD_PIXELS = 18,
    DEBUG_CMD_BATCH = 19,
    DEBUG_CMD_QUIT = 20,
    DEBUG_CMD_DEBUG_INFO = 21,
};

constexpr int32_t DEBUG_DEFAULT_PORT = 6502;
constexpr int32_t DEBUG_PORT_ATTEMPTS = 5;
constexpr int32_t DEBUG_TAG_LIMIT = 4096;
constexpr int32_t DEBUG_CAPTURE_SIZE = 32768;
constexpr int32_t DEBUG_FPS_SAMPLES = 128;

// Tag kinds: messages and dialogs, game events (restart, load, save, room switch), graphics.
constexpr uint32_t DEBUG_TAG_MESSAGE = 1;
constexpr uint32_t DEBUG_TAG_GAME = 2;
constexpr uint32_t DEBUG_TAG_GRAPHICS = 4;

// The server holder: the socket-layer server and whether the network layer started.
struct DebugServer {
    kkServer* server = nullptr;
    bool enabled = false;
    bool flag = false;
};

struct DebugTag {
    uint32_t kind;
    char* text;
};

// The link state.
struct DebugLinkState {
    bool connected = false;
    bool paused = false;
    int32_t stepMode = -1; // -1 none, 0 into, 1 over, 2 out
    int32_t referenceLine = -1;
    const char* referenceSource = nullptr;
    uint32_t referenceDepth = 0;
    bool quitRequested = false;
    bool waitingForDebugger = false;
    bool breakpointsReceived = false;
    int32_t pickedInstance = -1;
    char* pendingErrorText = nullptr;
    int64_t lastServiceTime = 0;
    int32_t pingSocket = -1;
    bool pingEnabled = false;
    int64_t lastPingTime = 0;
    char* pingAddress = nullptr;
    int32_t pingPort = 0;
    int32_t serverPort = DEBUG_DEFAULT_PORT;
    float* fpsSamples = nullptr;
    int32_t fpsSampleCount = 0;
    float fpsSum = 0.0f;
    int32_t fpsCount = 0;
    DebugTag* tags = nullptr;
    int32_t tagCount = 0;
    int32_t tagCapacity = 0;
    bool tagOverflow = false;
    char* capture = nullptr;
    int32_t captureUsed = 0;
    bool framePacing = true;
    bool lastMouseDown = false;
};

extern DebugServer* g_pDebugServer;
extern DebugLinkState g_DebugLink;

// Start-up, after the interpreter is initialised (unless the game disables the debugger): prints
// "Start debug server2", makes the server on the configured port (or the next four) and starts
// the ping. The server listens on 127.0.0.1 unless the "debugIP" setting names another address.
void Debug_StartServer();
// Takes the server down and frees the link state (game end, tests).
void Debug_Shutdown();
// The start stage "Debug Init Remote Interface": nothing to prepare.
void Debug_InitRemoteInterface();
bool Debug_CreateServer(DebugServer* holder);
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
void Debug_SetPause(bool paused);
// The link service: frame tick every frame, interpreter every 20,000 instructions after 0.5 s
// of silence, start-up's wait loop.
void Debug_Update();
// Holds execution at a stop; true when a step command ended the pause.
bool Debug_PauseLoop();
// One debugger packet of the client (the reply buffer is at position 0).
void ProcessDebugPacket(kkSocket* connection, IBuffer* writeBuffer, const uint8_t* data, int32_t size);
void Debug_AddTag(uint32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_CaptureOutput(const char* text);
void Debug_StartThread();
void Debug_StopThread();
void Debug_ReapplyBreakpoints();
// Whether the engine queues tags: newer games whose game file does not disable the debugger.
bool Debug_TagsWanted();
// Start-up: while the server waits for the editor, serves the link until the editor has connected
// and sent its breakpoints (or the game is asked to quit).
void Debug_WaitForDebugger();
// A run-time error while the editor is connected: the laid-out text becomes the pending error of
// the frame reply and execution holds in the pause loop until the editor lets it go on.
void Debug_ShowError(const char* text);
// The frame tick hands over its frame rates before each service.
void Debug_SetFrameRates(float fpsReal, int32_t fps);
// Whether the frame tick waits for its deadline (the status request can switch it off).
bool Debug_FramePacing();

// Interpreter hook of the debug loop, before each instruction: counts instructions towards the
// link service (every 20,000, once 0.5 s have passed since the last one) and applies the step
// rule; returns the word to execute (the stop word when a step ends here).
uint32_t Debug_CheckInstruction(VMExec* frame, int32_t pc, uint32_t word);
// The step rule for the instruction at pc of the frame (true: stop there).
bool Debug_StepStops(VMExec* frame, int32_t pc);
// A break word was reached at the frame's pc: evaluates the breakpoint's condition, and when the
// game stops there holds it in the pause loop.
void Debug_BreakpointHit(VMExec* frame);
// Picks the instance under the mouse while paused: when the left button of the window's mouse
// goes down, the first active instance of the current room whose mask holds the mouse's room
// point (-1 for none).
void Debug_PickInstance();

// Shared by the link's own files.
void Debug_FreeTags();
int32_t Debug_Fps();
// Serves the link from the debugger thread: breakpoint words out, serve, words back in.
void Debug_ServeFromThread(void (*serve)());
