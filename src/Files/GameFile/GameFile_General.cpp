/*
 * Fills g_GeneralSettings from the general settings chunk in two passes. GEN8_LoadHeader has to
 * run first: it sets the major version that GEN8_Load depends on when it decides whether to read a
 * frame rate. Both passes use offsets that depend on the format version, and both resolve their
 * texts before they write a setting. The three names copied by the header pass are owned by the
 * settings and freed by GEN8_Reset; the file name, body and room order point into the game file,
 * which has to stay loaded.
 */
#include "Files/GameFile/GameFile_General.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <utility>

GeneralSettings g_GeneralSettings;

namespace {
constexpr uint32_t kRoomOrderReserved = 40; // bytes between the room indices and the frame rate

// Where the room order starts for a format version.
uint32_t RoomOrderOffset(uint32_t format)
{
    // Tested from the oldest format up, so each return serves the versions not yet caught: 9 is
    // not below 8 but is below 10, which gives 100.
    if (format < 8)
        return 44;
    if (format < 10)
        return 100;
    if (format == 10)
        return 104;
    if (format == 11)
        return 112;
    if (format == 12)
        return 120;
    if (format == 13)
        return 124;
    return 128;
}

// The smallest body the header pass reads for a format version.
uint32_t HeaderLength(uint32_t format)
{
    // Each length is where the last field read for that format ends: the major version at 48, the
    // flags at 72, the display name at 104, the usage mask at 120, the debugger port at 128.
    if (format < 8)
        return 48;
    if (format < 10)
        return 72;
    if (format < 12)
        return 104;
    if (format < 14)
        return 120;
    return 128;
}

char* CopyOrNull(const char* text)
{
    return text != nullptr ? KKStrDup(text) : nullptr;
}

// Takes over text and frees what the field held, so a second header pass does not leak the earlier
// names.
void Replace(char*& field, char* text)
{
    MemoryManager::Free(field);
    field = text;
}

// The window and the application surface are textures: no side may pass the largest texture.
constexpr uint32_t kLargestWindowSide = 16384;

// Reads the window size at offset 60; false, with a load error that names the side, when a side is
// larger than a texture may be. A side of 0 leaves the size to the first room.
bool ReadWindowSize(ByteReader& r, uint32_t* width, uint32_t* height)
{
    // The two reads leave the cursor at 68, where both callers go on to read the flags.
    r.Seek(60);
    *width = r.U32();
    *height = r.U32();
    for (const auto& [name, side] : {std::pair{"width", *width}, std::pair{"height", *height}}) {
        if (side > kLargestWindowSide) {
            Form_LoadError("window %s %u in the general settings is out of range (0 to %u)", name, side,
                           kLargestWindowSide);
            return false;
        }
    }
    return true;
}

// The text whose file offset stands at offset at of the body.
bool ReadText(const FormChunk& chunk, uint32_t at, const char* field, const char** text)
{
    // The callers have checked by now that the body holds the word at this offset.
    uint32_t offset = 0;
    chunk.Body().ReadAt(at, offset);
    return Form_ReadString(chunk.File(), offset, text, field);
}
} // namespace

bool GEN8_LoadHeader(const FormChunk& chunk)
{
    ErrorConsole->Output("Get Header Information\n");
    ByteReader r = chunk.Body();
    uint8_t format = 0;
    if (!r.ReadAt(1, format) || chunk.length < HeaderLength(format)) {
        Form_LoadError("general settings of %u bytes are too short for format %u", chunk.length, format);
        return false;
    }
    const char* configName = nullptr;
    const char* gameName = nullptr;
    const char* displayName = nullptr;
    if (!ReadText(chunk, 8, "configuration name", &configName) || !ReadText(chunk, 40, "project name", &gameName) ||
        (format >= 10 && !ReadText(chunk, 100, "display name", &displayName)))
        return false;

    GeneralSettings& g = g_GeneralSettings;
    g.debuggerDisabled = r.U8();
    g.formatVersion = r.U8();
    g.newerBytecode = g.formatVersion >= 15;
    r.Seek(20);
    g.gameId = r.U32();
    r.Seek(44);
    g_GameMajorVersion = r.I32();
    Replace(g.configName, CopyOrNull(configName));
    Replace(g.gameName, CopyOrNull(gameName));
    if (displayName != nullptr)
        Replace(g.displayName, KKStrDup(displayName));

    if (g.formatVersion >= 8) {
        if (!ReadWindowSize(r, &g.windowWidth, &g.windowHeight))
            return false;
        g.flags = r.U32();
        // Windowed mode wins over the file. GEN8_Load reads the flags again, so it has to clear
        // the bit again.
        if (g_Windowed)
            g.flags &= ~GEN8_FLAG_FULLSCREEN;
        g.applicationSurfaceWidth = g.windowWidth;
        g.applicationSurfaceHeight = g.windowHeight;
        if ((g.flags & GEN8_FLAG_STEAM) != 0)
            g_SteamMode = true;
    }
    if (g.formatVersion >= 12) {
        r.Seek(112);
        // The low word comes first: low 1 and high 2 give 0x200000001. Holding the words in 64
        // bits makes the shift by 32 valid.
        uint64_t low = r.U32();
        uint64_t high = r.U32();
        g.functionUsageMask = (high << 32) | low;
    } else {
        // These formats have no mask, so all bits are set, as in the default.
        g.functionUsageMask = ~uint64_t{0};
    }
    if (g.formatVersion >= 14) {
        r.Seek(124);
        g.debuggerPort = r.I32();
    }
    // Asked only after g_GameMajorVersion is set, since that selects the mode.
    g_ConsoleSettings.newerGameMode = Runner_IsNewerGame();
    return true;
}

bool GEN8_Load(const FormChunk& chunk)
{
    ByteReader r = chunk.Body();
    uint8_t format = 0;
    r.ReadAt(1, format);
    uint32_t roomOrderAt = RoomOrderOffset(format);
    r.Seek(roomOrderAt);
    uint32_t roomCount = r.Count(4);
    const uint8_t* rooms = r.Bytes(size_t{roomCount} * 4);
    if (!r.Ok()) {
        Form_LoadError("room order at offset %u does not fit the general settings of %u bytes", roomOrderAt,
                       chunk.length);
        return false;
    }
    bool readRate = format >= 14 && Runner_IsNewerGame();
    float fps = 0.0f;
    if (readRate) {
        // For format 14 with 3 rooms, the count is at 128, the indices run from 132 to 144, the
        // reserved bytes end at 184 and the rate is read there.
        r.Skip(kRoomOrderReserved);
        fps = r.F32();
        if (!r.Ok()) {
            Form_LoadError("frame rate after %u rooms does not fit the general settings of %u bytes", roomCount,
                           chunk.length);
            return false;
        }
    }
    const char* fileName = nullptr;
    if (!ReadText(chunk, 4, "file name", &fileName))
        return false;

    GeneralSettings& g = g_GeneralSettings;
    r.Seek(1);
    g.formatVersion = r.U8();
    g.fileName = fileName;
    // The reads from here follow one another: the ids at 12, 16 and 20, then four identity words
    // from 24.
    r.Seek(12);
    g.lastInstanceId = r.U32();
    g.lastTileId = r.U32();
    g.gameId = r.U32();
    for (uint32_t& word : g.identity)
        word = r.U32();
    if (format >= 8) {
        if (!ReadWindowSize(r, &g.windowWidth, &g.windowHeight))
            return false;
        g.flags = r.U32();
        if (g_Windowed)
            g.flags &= ~GEN8_FLAG_FULLSCREEN;
        // The cursor is at 72. From format 8 the room count read above lies at 100 or later, so
        // the fields up to 100 fit the body.
        g.storedWord = r.U32();
        if (const uint8_t* stored = r.Bytes(sizeof g.storedBytes))
            std::memcpy(g.storedBytes, stored, sizeof g.storedBytes);
        g.gameIdentifier = r.U64();
    }
    g.body = chunk.body;
    g.roomOrder = rooms;
    g.roomOrderCount = roomCount;
    g.gameSpeedGiven = readRate;
    g.gameSpeedFPS = readRate ? fps : 0.0;
    return true;
}

void GEN8_Reset()
{
    GeneralSettings& g = g_GeneralSettings;
    MemoryManager::Free(g.configName);
    MemoryManager::Free(g.gameName);
    MemoryManager::Free(g.displayName);
    // The copies are freed first because this assignment overwrites their pointers with null. It
    // also brings back defaults such as the 800 by 480 window.
    g = GeneralSettings{};
    g_GameMajorVersion = 0;
}

const char* GEN8_ConfigName()
{
    return g_GeneralSettings.configName != nullptr ? g_GeneralSettings.configName : "Default";
}

const char* GEN8_DisplayName()
{
    return g_GeneralSettings.displayName != nullptr ? g_GeneralSettings.displayName : "Made with Zorvane";
}
