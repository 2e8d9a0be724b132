#pragma once
// The general settings chunk "GEN8": the file format version and the game-wide settings that
// must be known before anything else is made. The header pass reads what window creation and the
// master initialisation need (GEN8_LoadHeader); the chunk dispatcher reads the rest (GEN8_Load).
//
// Body layout (u32 unless noted; texts are file offsets, 0 = none): 0 u8 debugger disabled, 1 u8
// format version, 4 file name, 8 configuration name, 12 last instance id, 16 last tile id, 20 game
// id, 24 16 identity bytes, 40 project name, 44 i32 major version; from format 8: 60 window width,
// 64 height, 68 flags, 72 stored word, 76 16 stored bytes, 92 u64 game identifier. The room order
// (u32 N, N u32 room indices) starts at 44 below format 8, at 100 for 8 and 9, 104 for 10 (display
// name at 100), 112 for 11, 120 for 12 (function-usage mask at 112), 124 for 13, and 128 from 14
// (debugger port at 124; 40 reserved bytes after the rooms, then an f32 frame rate).

#include <cstdint>

struct FormChunk;

// Window flag bits of the general settings.
constexpr uint32_t GEN8_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t GEN8_FLAG_VSYNC = 0x2;
constexpr uint32_t GEN8_FLAG_INTERPOLATE = 0x8;
constexpr uint32_t GEN8_FLAG_KEEP_ASPECT = 0x10;
constexpr uint32_t GEN8_FLAG_CURSOR = 0x20;
constexpr uint32_t GEN8_FLAG_RESIZABLE = 0x40;
constexpr uint32_t GEN8_FLAG_STEAM = 0x1000;
constexpr uint32_t GEN8_FLAG_ROAMING_SAVES = 0x2000;
constexpr uint32_t GEN8_FLAG_BORDERLESS = 0x4000;

constexpr int32_t GEN8_DEFAULT_DEBUGGER_PORT = 6502;

struct GeneralSettings {
    // Header pass.
    uint32_t formatVersion = 0;
    bool newerBytecode = false; // format 15 or later
    uint32_t debuggerDisabled = 0;
    char* configName = nullptr;  // copy; null reads as "Default"
    char* gameName = nullptr;    // copy of the project name
    char* displayName = nullptr; // copy; null reads as "Made with Zorvane"
    uint32_t gameId = 0;
    uint64_t functionUsageMask = ~uint64_t{0};
    int32_t debuggerPort = GEN8_DEFAULT_DEBUGGER_PORT;
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t flags = GEN8_FLAG_VSYNC;
    uint32_t applicationSurfaceWidth = 800; // initial size of the application surface
    uint32_t applicationSurfaceHeight = 480;

    // Chunk dispatcher.
    const uint8_t* body = nullptr;  // the chunk body in the game file
    const char* fileName = nullptr; // in the game file; shown by the debug overlay
    uint32_t identity[4] = {};
    uint32_t lastInstanceId = 0; // new instances take the following ids
    uint32_t lastTileId = 0;
    uint32_t storedWord = 0; // kept as read, not used
    uint8_t storedBytes[16] = {};
    uint64_t gameIdentifier = 0;        // the rollback session's game identifier
    const uint8_t* roomOrder = nullptr; // roomOrderCount u32 room indices in the game file
    uint32_t roomOrderCount = 0;
    bool gameSpeedGiven = false; // the frame rate is given: format 14 or later in game-speed mode
    double gameSpeedFPS = 0.0;   // 0 when not given
};

extern GeneralSettings g_GeneralSettings;

// The header pass's reading: format version, names, window size and flags, usage mask, debugger
// port, and the major version that selects game-speed mode (g_GameMajorVersion). Prints "Get
// Header Information". False, with a load error and nothing changed, when the body is too short
// for its format or a text offset is bad. The caller hands the game's name and the roaming-saves
// flag on to the save folder.
bool GEN8_LoadHeader(const FormChunk& chunk);
// The dispatcher's loader: the ids, the stored values, the room order and, in game-speed mode
// from format 14, the frame rate, which the dispatcher gives the game-speed clock. Reports bad
// data with a load error and changes nothing then.
bool GEN8_Load(const FormChunk& chunk);
// The values before any game file, texts freed.
void GEN8_Reset();

// The texts with their stand-ins for none.
const char* GEN8_ConfigName();
const char* GEN8_DisplayName();
