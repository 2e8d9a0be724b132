/*
 * Reads a game data file into memory and hands each chunk to the loader registered for its tag.
 * RunnerLoadGame settles the path, the directories, the settings and the debug symbols and reads
 * the bytes; LoadGameData then walks the chunks and verifies the bytecode, so it must come second.
 * Loaders report faults through Form_LoadError, which keeps the first reason and raises the flag
 * that ends the walk. The index lists and debug tables are views into the loaded blocks and own
 * nothing, so FreeGameData empties them together with the blocks.
 */
#include "Files/Runner/Runner_Form.h"
#include "Files/Tags/TagManager.h"
#include "Files/Runner/Runner_GlobalObject.h"

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/IO/IniFile.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Font/Font_Main.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Graphics/Graphics_EmbeddedImage.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/IO/LoadSave.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Runner/Runner_Ini.h"
#include "Files/Runner/Runner_Directories.h"
#include "Files/Runner/Runner_GameFileCheck.h"
#include "Files/Runner/Runner_Version.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Sound.h"
#include "Host/Window/MessageBox.h"
#include "Files/Script/Script_Main.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/Shader_Asset.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_OS_Files.h"
#include "Files/TimeLine/AnimCurve_Load.h"
#include "Files/TimeLine/Sequence_Load.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_GlobalPaths.h"
#include "Platform/MemoryManager.h"
#include "Host/Os/WholeFile.h"
#include "Zorvane_CommandLine.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

uint8_t* g_pGameFile = nullptr;
uint32_t g_GameFileSize = 0;
IniFile* g_pOptionsIni = nullptr;
// This list and the two after it point at words inside the game file, so they are good only while
// that file stays loaded.
FormIndexList g_GlobalInitCode;
FormIndexList g_GameEndCode;
FormIndexList g_TexturePageEntries;
DebugInfoTables g_DebugInfo;

namespace {
// The block g_pGameFile points into while a game file is loaded.
host::WholeFile s_gameFile;
constexpr uint32_t kHeaderBytes = 8; // a tag or magic and a u32 length
constexpr size_t kPathBytes = 2048;
constexpr size_t kMessageBytes = 1024;

// Puts the first character in the lowest byte, which is how a tag's four bytes read as a
// little-endian word: "FORM" becomes 0x4D524F46.
constexpr uint32_t Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

struct TagText {
    char text[5];
};

TagText TagToText(uint32_t tag)
{
    // Zeroed first, so the fifth byte ends the string after the four tag bytes are copied in.
    TagText name{};
    std::memcpy(name.text, &tag, 4);
    return name;
}

// The file under load.
ByteReader s_file;
// Tells the chunk walk to stop. It is separate from the failure text, which an unknown chunk sets
// without raising this flag.
bool s_loadFailed = false;
// Zero while no chunk loader runs; error messages then name no chunk.
uint32_t s_currentTag = 0;
// The first problem of the load, told to the player when the load fails.
std::string s_loadFailure;

// Owned data behind the debug-symbol tables, and the "FEAT" names (null for offset 0).
uint8_t* s_debugFile = nullptr;
// The names point into the game file, so the list is cleared whenever the kept tables are.
std::vector<const char*> s_featureNames;

// One row of the chunk table, recorded only after its body was found to lie inside the data.
struct ChunkEntry {
    uint32_t tag;
    uint32_t offset; // of the body in the file
    uint32_t length;
};

// Reads the container's chunk table: the length word must be the size - 8, and every chunk
// header and body must lie in the data. On failure, message describes the fault.
bool ReadChunkTable(ByteReader file, std::vector<ChunkEntry>& chunks, char* message, size_t messageBytes)
{
    file.Skip(4);
    uint32_t lengthWord = file.U32();
    if (!file.Ok()) {
        std::snprintf(message, messageBytes, "a file of %zu bytes is too short for a container", file.Size());
        return false;
    }
    // The subtraction cannot go below zero, because the two reads above already proved that 8
    // bytes are there. A file of 108 bytes must carry the length word 100.
    if (lengthWord != file.Size() - kHeaderBytes) {
        std::snprintf(message, messageBytes, "the length word %u does not match the file size %zu", lengthWord,
                      file.Size());
        return false;
    }
    if (file.Remaining() == 0) {
        std::snprintf(message, messageBytes, "the file holds no chunks");
        return false;
    }
    // Each round consumes at least the 8 header bytes, so the loop ends even when every chunk is
    // empty.
    while (file.Remaining() > 0) {
        size_t at = file.Position();
        uint32_t tag = file.U32();
        uint32_t length = file.U32();
        if (!file.Ok()) {
            std::snprintf(message, messageBytes, "the chunk header at offset %zu runs past the end of the file", at);
            return false;
        }
        // Compared with what is left instead of being added to the position, so a huge length
        // cannot wrap and pass.
        if (length > file.Remaining()) {
            std::snprintf(message, messageBytes, "chunk %s at offset %zu has a length of %u bytes but only %zu follow",
                          TagToText(tag).text, at, length, file.Remaining());
            return false;
        }
        // The cursor stands just behind the chunk header here, so the body's offset must be taken
        // before the body is skipped.
        chunks.push_back({tag, static_cast<uint32_t>(file.Position()), length});
        file.Skip(length);
    }
    return true;
}

// A u32 count and that many u32 words at the reader's cursor.
bool ReadIndexList(ByteReader& r, FormIndexList& list)
{
    uint32_t count = r.Count(4);
    const uint8_t* words = r.Bytes(size_t{count} * 4);
    // The caller's list is changed only after both reads succeeded. The cursor is left behind the
    // words, so two lists in a row can be read with two calls.
    if (!r.Ok())
        return false;
    list = {words, count};
    return true;
}

// Wraps the list reading for chunk loaders: a count that does not fit becomes a load error, which
// ends the chunk walk.
bool KeepIndexList(uint8_t* body, uint32_t length, FormIndexList& list)
{
    ByteReader r(body, length);
    if (!ReadIndexList(r, list)) {
        Form_LoadError("the count does not fit the chunk of %u bytes", length);
        return false;
    }
    return true;
}

bool GLOB_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    return KeepIndexList(body, length, g_GlobalInitCode);
}

bool ZVEN_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    return KeepIndexList(body, length, g_GameEndCode);
}

bool TPAG_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    return KeepIndexList(body, length, g_TexturePageEntries);
}

bool FEAT_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    FormIndexList offsets;
    if (!KeepIndexList(body, length, offsets))
        return false;
    // Collected in a local list and kept only when every name could be read, so a bad offset
    // leaves no partial list.
    std::vector<const char*> names(offsets.count);
    for (uint32_t i = 0; i < offsets.count; ++i)
        if (!Form_ReadString(offsets.Get(i), &names[i], "feature name"))
            return false;
    s_featureNames = std::move(names);
    return true;
}

bool LANG_Load(uint8_t* body, uint32_t length, uint8_t* data)
{
    // The file's full size goes along with the chunk because the tables are given the whole file
    // as well as their own body.
    if (!Language_Load(body, length, data, static_cast<uint32_t>(Form_File().Size())))
        Form_LoadError("bad localisation tables");
    // Answers from the flag, so errors reported during the language load count as well as the one
    // raised here.
    return !Form_LoadFailed();
}

bool EXTN_Load(uint8_t* body, uint32_t length, uint8_t* data)
{
    return Extension_LoadChunk(body, length, data);
}

bool NINE_Load(uint8_t*, uint32_t, uint8_t*)
{
    DebugConsole.Output("Nine-slice resource type not handled yet\n");
    return true;
}

struct ChunkHandler {
    uint32_t tag;
    // Null: nothing to do here, because the header pass read the chunk or the chunk is not needed.
    ChunkLoader loader;
    bool needsAudioGroups; // loaded only when the options enabled audio groups
};

// The embedded images, then the particle shapes they replace.
bool EMBI_LoadWithShapes(uint8_t* body, uint32_t length, uint8_t* data)
{
    // The shapes are looked up even when the load failed, but the result passed on is that of the
    // images.
    const bool loaded = EMBI_Load(body, length, data);
    Particles_FindShapeImages();
    return loaded;
}

// The order of the rows has no effect on loading: chunks are processed in file order and each one
// looks up its row by tag.
constexpr ChunkHandler kChunkHandlers[] = {
    {Tag("GEN8"), GEN8_Load, false},       // general settings
    {Tag("OPTN"), Option_Load, false},     // game options and constants
    {Tag("LANG"), LANG_Load, false},       // localisation tables
    {Tag("EXTN"), EXTN_Load, false},       // extension packages
    {Tag("SOND"), Audio_Load, false},      // sounds
    {Tag("AGRP"), AudioGroup_Load, true},  // audio groups
    {Tag("SPRT"), Sprite_Load, false},     // sprites
    {Tag("BGND"), Background_Load, false}, // backgrounds and tile sets
    {Tag("PATH"), Path_LoadChunk, false},  // paths
    {Tag("SCPT"), Script_Load, false},     // scripts
    {Tag("GLOB"), GLOB_Load, false},       // global-initialisation code list
    {Tag("ZVEN"), ZVEN_Load, false},       // game-end code list
    {Tag("SHDR"), Shader_Load, false},     // shaders
    {Tag("FONT"), Font_Load, false},       // fonts
    {Tag("TMLN"), TimeLine_Load, false},   // timelines
    {Tag("OBJT"), Object_Load, false},     // object types
    {Tag("FEDS"), FX_Load, false},         // filter and effect definitions
    {Tag("ACRV"), AnimCurve_Load, false},  // animation curves
    {Tag("SEQN"), Sequence_Load, false},   // sequences
    {Tag("TAGS"), Tags_LoadChunk, false},  // asset tags
    {Tag("ROOM"), Room_LoadChunk, false},  // rooms
    {Tag("EMBI"), EMBI_LoadWithShapes, false}, // embedded images, some replacing particle shapes
    {Tag("TPAG"), TPAG_Load, false},       // texture-page entries, for "TXTR"
    {Tag("TGIN"), TGIN_Load, false},       // texture group information
    {Tag("CODE"), CODE_Load, false},       // code entries and the conversion of older bytecode
    {Tag("VARI"), nullptr, false},         // read by the header pass
    {Tag("FUNC"), FUNC_Load, false},       // function references and code locals
    {Tag("STRG"), nullptr, false},         // read by the header pass
    {Tag("TXTR"), TXTR_Load, false},       // texture pages
    {Tag("AUDO"), Audio_WAVs, false},      // embedded audio data
    {Tag("FEAT"), FEAT_Load, false},       // feature names
    {Tag("NINE"), NINE_Load, false},       // nine-slice resources, not handled yet
    {Tag("DAFL"), nullptr, false},         // known, not needed
    {Tag("HELP"), nullptr, false},         // known, not needed
    {Tag("STAT"), nullptr, false},         // known, not needed
    {Tag("RASP"), nullptr, false},         // known, not needed
    {Tag("PSPS"), nullptr, false},         // known, not needed
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(std::size(kChunkHandlers) == 37);

// Null means that the tag is unknown, which fails the load; a row with a null loader means a known
// chunk that is passed over.
const ChunkHandler* FindHandler(uint32_t tag)
{
    for (const ChunkHandler& handler : kChunkHandlers)
        if (handler.tag == tag)
            return &handler;
    return nullptr;
}

// The code records read their source texts and line tables through the code tables.
void SetDebugInfo(const DebugInfoTables& tables)
{
    g_DebugInfo = tables;
    // The code tables hold a second copy of the same pointers, so both must change together.
    // Passing empty tables clears both.
    CodeTables& code = g_CodeTables;
    code.debugBase = tables.data;
    code.debugSize = tables.size;
    code.debugTexts = tables.sourceTexts.indices;
    code.debugTextCount = static_cast<int32_t>(tables.sourceTexts.count);
    code.debugLineIndices = tables.lineIndices.indices;
    code.debugLineIndexCount = static_cast<int32_t>(tables.lineIndices.count);
    code.debugLineTables = tables.lineTables.indices;
    code.debugLineTableCount = static_cast<int32_t>(tables.lineTables.count);
}

// Drops what was taken from a game file. It runs before each chunk walk and again when the game
// data is freed, so nothing from one game shows up in the next.
void ClearKeptTables()
{
    g_GlobalInitCode = {};
    g_GameEndCode = {};
    g_TexturePageEntries = {};
    s_featureNames.clear();
    TXTR_Free();
    TextureGroup_FreeAll();
    EMBI_Free();
    Particles_ForgetShapeImages();
}

void ReplaceGameFileName(const char* path)
{
    // Copied before the old name is freed, so path may point into the old name.
    char* copy = KKStrDup(path);
    MemoryManager::Free(g_GameFilePath);
    g_GameFilePath = copy;
}

// "options.ini" in the game file's directory, read into the settings; none without a separator.
void ReadSettingsFile(const std::string& path)
{
    ErrorConsole->Output("KKG Game launching. Game file: %s\n", path.c_str());
    size_t separator = path.find_last_of('/');
    if (separator == std::string::npos)
        separator = path.find_last_of('\\');
    if (separator == std::string::npos)
        return;
    // "/games/x/data.win" leads to "/games/x/options.ini"; the joining character is '/' even when
    // the path was cut at a backslash.
    std::string iniPath = path.substr(0, separator) + "/options.ini";
    ErrorConsole->Output("Checking if INIFile exists at %s\n", iniPath.c_str());
    if (!LoadSave_FileExists(iniPath.c_str()))
        return;
    ErrorConsole->Output("INIFile %s Exists, loading....\n", iniPath.c_str());
    char* text = LoadSave_ReadWholeFile(iniPath.c_str(), nullptr);
    if (text == nullptr)
        return;
    // Reached only with the new text in hand, so a missing or unreadable file leaves the present
    // settings object alone.
    delete g_pOptionsIni;
    g_pOptionsIni = new IniFile();
    g_pOptionsIni->SetText(text);
    MemoryManager::Free(text);
    ReadIniSettings(g_pOptionsIni);
    LoadSave_Init(g_pOptionsIni);
}

// The debug-symbol file: the game path with the text from its last '.' replaced.
void ReadDebugSymbols(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return;
    // "data.win" leads to "data.kkdebug"; a path without a dot has no symbol file.
    std::string debugPath = path.substr(0, dot) + ".kkdebug";
    if (!LoadSave_BundleFileExists(debugPath.c_str()))
        return;
    int32_t size = 0;
    auto* data = reinterpret_cast<uint8_t*>(LoadSave_ReadBundleFile(debugPath.c_str(), &size));
    if (data == nullptr)
        return;
    MemoryManager::Free(s_debugFile);
    s_debugFile = nullptr;
    // The call empties the debug tables before anything else, so they stop pointing into the block
    // freed above. On success the new tables point into data, which must then stay allocated; on
    // failure they stay empty and data can go.
    if (DebugInfo_ProcessChunks(data, static_cast<uint32_t>(size)))
        s_debugFile = data;
    else
        MemoryManager::Free(data);
}
} // namespace

// Starts a load with a clean error state. Null and 0 leave an empty reader, which is how
// FreeGameData uses it.
void Form_BeginLoad(uint8_t* data, uint32_t size)
{
    s_file = ByteReader(data, size);
    s_loadFailed = false;
    s_currentTag = 0;
    s_loadFailure.clear();
}

// Set to the chunk's tag just before its loader runs and back to 0 afterwards.
void Form_SetCurrentChunk(uint32_t tag)
{
    s_currentTag = tag;
}

// Reports a fault and marks the load as failed. Every message goes to the debug console, but only
// the first is kept for the player, since later ones are often consequences of it. Inside a chunk
// the kept text reads like "chunk TXTR: texture page 3 has no blob".
void Form_LoadError(const char* format, ...)
{
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    // A message longer than the buffer is cut to 1023 characters and still ends properly.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string reason = text;
    if (s_currentTag != 0) {
        DebugConsole.Output("Error on load\nChunk %s: %s\n", TagToText(s_currentTag).text, text);
        reason = std::string("chunk ") + TagToText(s_currentTag).text + ": " + text;
    } else {
        DebugConsole.Output("Error on load\n%s\n", text);
    }
    if (s_loadFailure.empty())
        s_loadFailure = reason;
    s_loadFailed = true;
}

bool Form_LoadFailed()
{
    return s_loadFailed;
}

// Never null: a failure without a recorded reason gets a general text. The pointer is good until
// the next error is recorded or the next load begins.
const char* Form_LoadFailure()
{
    return s_loadFailure.empty() ? "the game data file is damaged" : s_loadFailure.c_str();
}

// Returned by value, so a caller can move its own cursor without disturbing the others.
ByteReader Form_File()
{
    return s_file;
}

bool Form_ReadString(uint32_t offset, const char** text, const char* field)
{
    *text = nullptr;
    // Offset 0 means that there is no string. That counts as success with a null text, so callers
    // have to be ready for null.
    if (offset == 0)
        return true;
    *text = s_file.CStringAt(offset);
    if (*text == nullptr) {
        Form_LoadError("the %s at offset %u does not lie in the file", field, offset);
        return false;
    }
    return true;
}

namespace {
// Resets the resource stores, checks the container and runs the loaders. It returns false at once
// on a load error, but only at the end for an unknown chunk.
bool ProcessChunks(uint8_t* data, uint32_t size)
{
    ErrorConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(data), size);
    Option_SetDefaults();
    ClearKeptTables();
    Font_Init();
    Sprite_Init();
    Background_DeleteAll();
    if (Runner_IsNewerGame()) {
        g_CameraManager.Reset();
        Room_CreateDefaultViewCamera();
    }
    Form_BeginLoad(data, size);
    Form_BeginGlobalObjects();
    // Tested after the resets, so even a call without data leaves defaults and empty stores
    // behind.
    if (data == nullptr)
        return false;

    // The whole table is checked before the first loader runs, so a broken last header is found
    // while nothing has been loaded.
    std::vector<ChunkEntry> chunks;
    char message[kMessageBytes];
    if (!ReadChunkTable(ByteReader(data, size), chunks, message, sizeof message)) {
        Form_LoadError("%s", message);
        return false;
    }

    bool result = true;
    for (const ChunkEntry& chunk : chunks) {
        TagText name = TagToText(chunk.tag);
        ErrorConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", name.text, chunk.length,
                             static_cast<double>(static_cast<float>(chunk.length) / 1048576.0f));
        // Skipped before the lookup, so an empty chunk with an unknown tag does not fail the load.
        if (chunk.length == 0)
            continue;
        const ChunkHandler* handler = FindHandler(chunk.tag);
        if (handler == nullptr) {
            DebugConsole.Output("unknown Chunk %s:%d\n", name.text, static_cast<int32_t>(chunk.tag));
            // The reason is stored directly and not through Form_LoadError, whose flag would end
            // the walk after the next loader. This way the remaining chunks are still loaded and
            // further unknown tags are logged, while the result stays false.
            if (s_loadFailure.empty())
                s_loadFailure = std::string("unknown chunk ") + name.text;
            result = false;
            continue;
        }
        // Passed over without an error; the result is not affected.
        if (handler->loader == nullptr || (handler->needsAudioGroups && !g_Options.audioGroupsEnabled))
            continue;
        Form_SetCurrentChunk(chunk.tag);
        // The return value is not looked at: a loader ends the walk by calling Form_LoadError.
        handler->loader(data + chunk.offset, chunk.length, data);
        // Cleared right away, so a later fault, such as one from the bytecode check, is not blamed
        // on this chunk.
        Form_SetCurrentChunk(0);
        if (Form_LoadFailed())
            return false;
    }
    return result;
}
} // namespace

bool ProcessGameChunks(uint8_t* data, uint32_t size)
{
    const bool result = ProcessChunks(data, size);
    // Runs after failures too, because every path through the chunk walk has begun the global
    // objects by the time it returns.
    Form_EndGlobalObjects();
    return result;
}

// Works on the bytes that RunnerLoadGame left in g_pGameFile. The bytecode check comes last
// because it needs the tables that the chunk loaders fill.
bool LoadGameData()
{
    ErrorConsole->Output("LoadGameData()\n");
    if (!ProcessGameChunks(g_pGameFile, g_GameFileSize))
        return false;
    // Code that the interpreter could not run soundly fails the load before any of it runs.
    char message[kMessageBytes];
    if (!VM_VerifyGameCode(message, sizeof message)) {
        Form_LoadError("%s", message);
        return false;
    }
    return true;
}

namespace {
void ReportGameNotFound(const std::string& path)
{
    DebugConsole.Output("FAILED to load File %s\n", path.c_str());
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, "Unable to find game!!: %s", path.c_str());
    // Without a display the terminal line that follows says the same.
    if (host::DisplayAvailable())
        Message_Box(message);
}
} // namespace

// Brings the file's bytes into memory without running any chunk loader. The path is first taken as
// given, then resolved against the bundle and save areas, and the resolved form replaces
// g_GameFilePath.
bool RunnerLoadGame()
{
    ErrorConsole->Output("RunnerLoadGame: %s\n", g_GameFilePath != nullptr ? g_GameFilePath : "(null)");
    if (g_GameFilePath == nullptr || g_GameFilePath[0] == '\0') {
        // With the dialog switched off, a missing path is treated like a cancelled choice.
        char* chosen = g_NoFileDialog ? nullptr : ChooseGameFile();
        if (chosen == nullptr) {
            CommandLine_Complain("no game to play: there is no \"data.win\" beside the program and no -game FILE",
                                 true);
            g_ExitCode = EXIT_CODE_NO_GAME;
            return false;
        }
        MemoryManager::Free(g_GameFilePath);
        // The chosen path is an allocated copy, so ownership simply passes to the global.
        g_GameFilePath = chosen;
    }

    // The game's folder is the bundle that its files are read from.
    std::string path = g_GameFilePath;
    // Tested with the path as given, before any directory is set, so a failure here leaves the
    // directories unchanged.
    if (const std::string problem = GameFile_OpenProblem(path.c_str()); !problem.empty()) {
        ReportGameNotFound(path);
        CommandLine_Complain("cannot open the game file " + path + ": " + problem, true);
        g_ExitCode = EXIT_CODE_NO_GAME;
        return false;
    }
    Variable_InitWorkingDirectory(g_GameFilePath);
    LoadSave_SetBundleDirectory(GetDataDirectory());
    LoadSave_SetWorkingDirectory(GetDataDirectory());

    char resolved[kPathBytes];
    // The bundle is asked first; the save area is the fallback.
    if (LoadSave_BundleFileExists(path.c_str())) {
        LoadSave_ResolveBundlePath(resolved, sizeof resolved, path.c_str());
    } else {
        LoadSave_ResolveSavePath(resolved, sizeof resolved, path.c_str());
        ErrorConsole->Output("not in bundle\n");
        // Outside both areas the path stays as given, so that the failure names the file.
        if (resolved[0] == '\0' && path.size() < sizeof resolved)
            std::memcpy(resolved, path.c_str(), path.size() + 1);
    }
    ErrorConsole->Output("RunnerLoadGame() - %s\n", resolved);
    ReplaceGameFileName(resolved);
    // From here on the resolved path counts, so the settings and symbol files are looked for
    // beside the file that is really read.
    path = resolved;

    ReadSettingsFile(path);
    ReadDebugSymbols(path);

    ErrorConsole->Output("Reading File %s\n", path.c_str());
    // The previous file goes first, so two game files are never held at once. The global pointer
    // and size are renewed right after the read and must not be used in between.
    host::FreeWholeFile(s_gameFile);
    s_gameFile = host::ReadWholeFile(path.c_str());
    g_pGameFile = s_gameFile.data;
    g_GameFileSize = static_cast<uint32_t>(s_gameFile.size);
    if (g_pGameFile == nullptr) {
        ReportGameNotFound(path);
        return false;
    }
    ErrorConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int32_t>(g_GameFileSize));
    // A file that is no container is refused here with a clear message, before the chunk walk
    // resets any stores.
    if (const std::string problem = GameFile_ContainerProblem(g_pGameFile, g_GameFileSize); !problem.empty()) {
        CommandLine_Complain(path + " is not a game data file: " + problem, false);
        g_ExitCode = 1;
        return false;
    }
    // Only decides whether a line is logged; either spelling, or neither, leads to the same
    // result.
    if (g_GameFileSize >= 4 && (std::memcmp(g_pGameFile, "FORM", 4) == 0 || std::memcmp(g_pGameFile, "MROF", 4) == 0))
        ErrorConsole->Output("IFF wad found\n");
    return true;
}

// Frees the game and symbol blocks, then clears everything that points into them. No table may be
// read between the first line and the last.
void FreeGameData()
{
    host::FreeWholeFile(s_gameFile);
    g_pGameFile = nullptr;
    g_GameFileSize = 0;
    MemoryManager::Free(s_debugFile);
    s_debugFile = nullptr;
    // The debug tables still point into the block freed just above, so they are emptied in both
    // places that hold them.
    SetDebugInfo({});
    delete g_pOptionsIni;
    g_pOptionsIni = nullptr;
    ClearKeptTables();
    // Also wipes the recorded failure text, so a caller that wants to show it must read it before
    // freeing the data.
    Form_BeginLoad(nullptr, 0);
}

// The caller owns the returned copy; null means that nothing was chosen or that the path was too
// long.
char* ChooseGameFile()
{
    char path[kPathBytes];
    return ChooseFileInto(nullptr, "All Files (*.*)|*.*", path, sizeof path) ? KKStrDup(path) : nullptr;
}

// The first parameter is ignored. A false result leaves a usable buffer holding an empty string.
bool ChooseFileInto(void*, const char* filter, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    std::memset(buffer, 0, bufferSize);
    const char* chosen = OS_GetOpenFileName(filter, nullptr, nullptr, nullptr);
    // The length must stay below the buffer size to leave room for the terminator: 2047 characters
    // fit into 2048 bytes.
    if (chosen == nullptr || std::strlen(chosen) >= bufferSize)
        return false;
    std::memcpy(buffer, chosen, std::strlen(chosen) + 1);
    return true;
}

// The match is exact, including upper and lower case. Entries that are null, from offset 0 in the
// chunk, are passed over.
bool Feature_IsNamed(const char* name)
{
    if (name == nullptr)
        return false;
    for (const char* feature : s_featureNames)
        if (feature != nullptr && std::strcmp(feature, name) == 0)
            return true;
    return false;
}

// Fills a local set of tables and publishes it only when every chunk was good, so a fault leaves
// the tables empty and not half filled. After true the tables point into data, which the caller
// must keep allocated; after false the caller may free it.
bool DebugInfo_ProcessChunks(uint8_t* data, uint32_t size)
{
    SetDebugInfo({});
    std::vector<ChunkEntry> chunks;
    char message[kMessageBytes];
    if (!ReadChunkTable(ByteReader(data, size), chunks, message, sizeof message)) {
        DebugConsole.Output("Debug symbol file ignored: %s\n", message);
        return false;
    }
    DebugInfoTables tables;
    tables.data = data;
    tables.size = size;
    // Chunks with other tags are ignored, unlike in the game file, where an unknown tag fails the
    // load.
    for (const ChunkEntry& chunk : chunks) {
        TagText name = TagToText(chunk.tag);
        ErrorConsole->Output("Process Chunk: %s   %d\n", name.text, static_cast<int32_t>(chunk.length));
        ByteReader body(data + chunk.offset, chunk.length);
        bool ok = true;
        if (chunk.tag == Tag("DBGI")) {
            // The two lists follow each other in one chunk: the second call goes on where the
            // first left the cursor, so their order matters.
            ok = ReadIndexList(body, tables.lineIndices) && ReadIndexList(body, tables.lineTables);
        } else if (chunk.tag == Tag("SCPT")) {
            // This chunk has no count of its own; its length gives it. 40 bytes are 10 words,
            // while 42 bytes are refused.
            ok = chunk.length % 4 == 0;
            tables.sourceTexts = {body.Data(), chunk.length / 4};
        } else if (chunk.tag == Tag("INST")) {
            ok = ReadIndexList(body, tables.instanceCodes);
        }
        if (!ok) {
            DebugConsole.Output("Debug symbol file ignored: chunk %s of %u bytes does not hold its table\n", name.text,
                                chunk.length);
            return false;
        }
    }
    SetDebugInfo(tables);
    return true;
}

// Finds a line table in two steps: the code index selects a table number, and that number selects
// an offset from the start of the symbol file. If entry 5 of lineIndices holds 2, the offset is
// entry 2 of lineTables. Null means that the code has no line table.
const uint8_t* DebugInfo_GetLineTable(int32_t codeIndex)
{
    const DebugInfoTables& info = g_DebugInfo;
    if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= info.lineIndices.count)
        return nullptr;
    uint32_t table = info.lineIndices.Get(static_cast<uint32_t>(codeIndex));
    // The table number comes from the symbol file, so it is checked like the index passed in.
    if (table >= info.lineTables.count)
        return nullptr;
    uint32_t offset = info.lineTables.Get(table);
    if (offset == 0)
        return nullptr;
    ByteReader r = ByteReader(info.data, info.size).At(offset);
    r.Count(4);
    // The reader only checks that the counted words fit; the pointer returned is to the count word
    // itself, not to the first entry.
    return r.Ok() ? info.data + offset : nullptr;
}
