/*
 * Runs zasm event code in a small game built in memory. The constructor assembles the code and
 * makes a current room; Load turns the public lists into file bytes, and LoadBytes does by hand
 * the code and variable setup that must precede the chunk dispatcher, then dispatches. Event code
 * reports through the test built-ins into logs shared by the whole program. The engine's state is
 * global, so each load first unloads the previous one, and two games should not be alive together.
 */
#include "support/InstanceGame.h"

#include "Files/Runner/Runner_Code.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_InstanceState.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Function/Function_Game.h"
#include "Files/Code/VM_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Path/Path_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Code/Variable_Global.h"
#include "Platform/MemoryManager.h"
#include "support/GameFileReader.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// Records the event globals as they stand at the call, so the entry tells which event ran the
// code. self may be null or no instance; its id is then logged as -1.
void F_TestLog(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const bool instance = self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE;
    TestLog().push_back({KKGetReal(args, 0), instance ? self->m_id : -1, g_CurrentEventType, g_CurrentEventNumber,
                         g_CurrentEventObject});
}

// Takes object, x and y and returns the new id as a number, or -4 when no instance was made.
void F_TestCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CInstance* instance = Command_CreateInstanceDepth(KKGetInt32(args, 0), KKGetFloat(args, 1), KKGetFloat(args, 2), 0);
    result->kind = KIND_NUMBER;
    result->val = instance != nullptr ? instance->m_id : -4;
}

void F_TestDestroy(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    Command_Destroy(self);
}

// Moves the position directly, without running any moments in between itself.
void F_TestSetPosition(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    self->PathAndTimeline()->timelinePosition = KKGetFloat(args, 0);
}

void F_TestLogAsync(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // The entry is logged even when no map has that index; its values are then empty, which lets a
    // test check that the map is gone.
    AsyncLogEntry entry{g_CurrentEventNumber, g_AsyncLoadMap, {}};
    if (const CDS_Map* map = GetDsMap(g_AsyncLoadMap))
        for (const DsMapEntry* item = map->FindFirst(); item != nullptr; item = map->NextEntry(item)) {
            // Keys that are not strings all become "?", so several of them share one slot and the
            // last one visited stays.
            const std::string key = item->key.kind == KIND_STRING ? KKGetString(&item->key, 0) : "?";
            char number[64];
            std::snprintf(number, sizeof number, "%g", item->value.val);
            // Quoting keeps kinds apart: the number 1 is logged as 1, the text 1 with quotes
            // around it.
            entry.values[key] =
                item->value.kind == KIND_STRING ? "\"" + std::string(KKGetString(&item->value, 0)) + "\"" : number;
        }
    AsyncLog().push_back(entry);
}

// Once, and again after a test emptied the function table.
void RegisterTestFunctions()
{
    int32_t id = -1;
    // test_log stands for the whole set: if it is found, the others are taken to be there too.
    if (Function_Find("test_log", &id))
        return;
    InitMiscFunctions();
    InitGameFunctions();
    Function_Add("test_log", F_TestLog, 1);
    Function_Add("test_create", F_TestCreate, 3);
    Function_Add("test_destroy", F_TestDestroy, 0);
    Function_Add("test_set_position", F_TestSetPosition, 1);
    Function_Add("test_log_async", F_TestLogAsync, 0);
}
} // namespace

// One log for the program, not one per game. InstanceGame clears it on construction and
// destruction, so read or copy the entries while the game is alive.
std::vector<TestLogEntry>& TestLog()
{
    static std::vector<TestLogEntry> log;
    return log;
}

// Unlike TestLog, this is not cleared by InstanceGame; a test that counts entries clears it first.
std::vector<AsyncLogEntry>& AsyncLog()
{
    static std::vector<AsyncLogEntry> log;
    return log;
}

std::vector<double> TestLogValues()
{
    std::vector<double> values;
    for (const TestLogEntry& entry : TestLog())
        values.push_back(entry.value);
    return values;
}

// Arguments are pushed last to first, so the first ends on top of the stack: {1, 2, 3} pushes 3,
// 2, 1 and then calls with a count of 3. Each integer is converted to a variable, the form in
// which calls take arguments, and popz drops the result so the stack is balanced.
std::string ZasmCall(std::string_view function, const std::vector<int>& args)
{
    std::string text;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        text += "    push.i " + std::to_string(*it) + "\n    conv.i.v\n";
    text += "    call.i " + std::string(function) + ", " + std::to_string(args.size()) + "\n    popz.v\n";
    return text;
}

// The lines before and after are pasted in unchanged, so each must end with its own line break. An
// exit in the lines before skips the log call.
std::string ZasmLogEntry(std::string_view name, int value, std::string_view before, std::string_view after)
{
    return ".code " + std::string(name) + "\n" + std::string(before) + ZasmCall("test_log", {value}) +
           std::string(after) + "    exit.i\n";
}

InstanceGame::InstanceGame(std::string_view zasm)
{
    RegisterTestFunctions();
    TestLog().clear();
    if (!zasm.empty()) {
        ZasmOptions options;
        options.file = "events.zasm";
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        // Thrown before the room is allocated: the destructor does not run for a constructor that
        // throws, so the room would otherwise leak.
        if (!ZasmAssemble(zasm, options, unit, errors))
            throw std::invalid_argument(errors.empty() ? "assembly failed" : errors.front().Text());
        m_code.Add(unit);
    }
    room = new CRoom();
    Run_Reset();
    Run_CurrentRoom = room;
    g_EventDepth = 0;
    g_ErrorFlag = false;
}

// Unload comes first because it deletes the instances and empties the lists of the room, which
// must still exist then.
InstanceGame::~InstanceGame()
{
    Unload();
    Run_Reset();
    delete room;
    Collision_Free();
    TestLog().clear();
}

// The index is the entry's position in the assembled code table, which object events store to name
// their code.
uint32_t InstanceGame::Code(std::string_view entry) const
{
    const auto index = m_code.IndexOf(entry);
    if (!index)
        throw std::invalid_argument("no code entry " + std::string(entry));
    return *index;
}

ObjectEventEntry InstanceGame::Event(int32_t type, int32_t subtype, std::string_view entry) const
{
    return ObjectEventEntry{type, subtype, Code(entry)};
}

// Keeps its own flag and does not look at the function table, so unlike RegisterTestFunctions it
// does not register again after a test has emptied that table.
void RegisterGameFunctionsOnce()
{
    static bool registered = false;
    if (!registered) {
        InitGameFunctions();
        registered = true;
    }
}

ObjectEntry NamedObject(const char* name, int32_t sprite)
{
    ObjectEntry entry;
    entry.name = name;
    // A sprite of -1 is stored as 0xFFFFFFFF, the same 32 bits unsigned.
    entry.sprite = static_cast<uint32_t>(sprite);
    return entry;
}

// Appends, so indices already handed out stay valid, and returns the game so that calls can be
// chained.
InstanceGame& InstanceGame::AddObjects(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        ObjectEntry object;
        object.name = name;
        objects.push_back(object);
    }
    return *this;
}

// Writes the optional chunks only when their lists hold something, while objects and timelines are
// written even when empty. The lists are left unchanged, so a test may alter them and load again.
bool InstanceGame::Load()
{
    GameFileBuilder b;
    if (m_code.EntryCount() > 0) {
        WriteCodeChunks(b, m_code);
    }
    if (!sprites.empty())
        WriteSprites(b, sprites);
    if (!backgrounds.empty()) {
        TexturePageEntries entries;
        // A copy takes the texture-page references, so the public list keeps the test's own
        // values.
        std::vector<std::optional<BackgroundEntry>> written = backgrounds;
        // Lists are paired by index and may differ in length; a background gets an entry only when
        // both slots are filled.
        for (size_t i = 0; i < written.size() && i < backgroundEntries.size(); ++i)
            if (written[i] && backgroundEntries[i])
                written[i]->entry = entries.Add(b, *backgroundEntries[i]);
        WriteBackgrounds(b, written);
        if (!entries.entries.empty())
            WriteTexturePageEntries(b, entries);
    }
    WriteObjects(b, objects, formatVersion);
    WriteTimeLines(b, timelines);
    if (!paths.empty())
        WritePaths(b, paths);
    // Curves and sequences come before the rooms, as in a game file: a room's own sequence list is
    // checked against the sequences when the room loads.
    if (!curves.empty())
        WriteAnimCurves(b, curves);
    if (!sequences.empty())
        WriteSequences(b, sequences);
    if (!rooms.empty())
        WriteRooms(b, rooms);
    b.StringChunk();
    return LoadBytes(b.Finish().bytes);
}

namespace {
// The first two words of the chunk body are the global count and the instance count. LoadBytes
// calls this before the dispatch, to size the tables, and again after it.
void SetVariableCounts(const GameFileReader& reader)
{
    const uint32_t body = reader.Get("VARI").body;
    g_CodeChunks.globalCount = reader.U32(body);
    g_CodeChunks.instanceCount = reader.U32(body + 4);
}
} // namespace

// Takes the bytes by value, so passing an altered copy of Bytes(), or Bytes() itself, works even
// though m_bytes is replaced. The engine gets a separate copy in m_pFile, and the patching below
// changes that copy only; m_bytes stays as built.
bool InstanceGame::LoadBytes(std::vector<uint8_t> bytes)
{
    Unload();
    m_bytes = std::move(bytes);
    m_pFile = static_cast<uint8_t*>(MemoryManager::Alloc(m_bytes.size() + 1, __FILE__, __LINE__, true));
    std::memcpy(m_pFile, m_bytes.data(), m_bytes.size());
    const GameFileReader reader(m_bytes);
    if (reader.Has("CODE")) {
        const GameFileReader::Chunk& chunk = reader.Get("CODE");
        g_CodeTables.fileBase = m_pFile;
        g_CodeTables.fileSize = m_bytes.size();
        // The chunk body starts with the entry count; the table of offsets follows 4 bytes later.
        g_CodeTables.codeOffsets = m_pFile + chunk.body + 4;
        g_CodeTables.codeCount = static_cast<int32_t>(reader.U32(chunk.body));
        g_CodeTables.newerBytecode = true;
    }
    if (reader.Has("VARI")) {
        // The header pass's share of the variable chunk: the tables start anew with its counts,
        // and the global object is made with them.
        SetVariableCounts(reader);
        Variable_InitTables(static_cast<int32_t>(g_CodeChunks.globalCount), 16);
        Variable_Global_ClearSlots();
        // Variable references keep their flag bits; the slot bits become the name's id (a built-in
        // variable's index when the built-in table knows the name). Entries of the global kind
        // declare the game's global variables, as the loader's do.
        for (const GameFileReader::NameEntry& entry : reader.Variables(true).entries) {
            const int32_t id = VARI_DeclareVariable(entry.name.c_str(), entry.kind);
            for (uint32_t at : entry.patched) {
                uint32_t word;
                std::memcpy(&word, m_pFile + at, 4);
                // Keeps the top 5 bits and replaces the low 27: 0xA0001234 with id 5 becomes
                // 0xA0000005. memcpy is used because a patched offset need not be aligned for a
                // uint32_t.
                word = (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
                std::memcpy(m_pFile + at, &word, 4);
            }
        }
    }
    // Unload reset this to 0, so it is set again before the chunks are read.
    g_GeneralSettings.formatVersion = formatVersion;
    const bool loaded = ProcessGameChunks(m_pFile, static_cast<uint32_t>(m_bytes.size()));
    // Without a header pass the code chunk's loader cleared them again.
    if (reader.Has("VARI"))
        SetVariableCounts(reader);
    if (!roomOrder.empty()) {
        // The order is passed as raw 4-byte values, with the number of rooms rather than bytes. It
        // comes after the dispatch, once the rooms have been read.
        std::vector<uint8_t> order(roomOrder.size() * 4);
        std::memcpy(order.data(), roomOrder.data(), order.size());
        Room_LoadOrder(order.data(), static_cast<uint32_t>(roomOrder.size()));
    }
    return loaded;
}

// Puts the engine's global state back to empty. It also runs before the first load and again from
// the destructor, so it must cope with nothing being loaded.
void InstanceGame::Unload()
{
    Room_Init();
    CInstance_DeleteAll();
    // Instances that left their room wait for the collector, which does not run here.
    for (int32_t i = 0; i < g_ObjectSlots.capacity; ++i) {
        // The slot table may not exist yet, hence the check for null entries. Only instances are
        // deleted here; other kinds of object keep their slots.
        KKObjectBase* object = g_ObjectSlots.entries != nullptr ? g_ObjectSlots.entries[i] : nullptr;
        if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE)
            delete static_cast<CInstance*>(object);
    }
    if (room != nullptr) {
        // The room is reused by the next load, but its lists would still point to the instances
        // just deleted.
        room->m_pActiveHead = room->m_pActiveTail = room->m_pDeactiveHead = room->m_pDeactiveTail = nullptr;
        room->m_activeCount = room->m_deactiveCount = 0;
    }
    TimeLine_Free();
    Sequences_Shutdown();
    Path_Free();
    Sprite_Init();
    Object_FreeAll();
    // The code tables point into m_pFile, so they are cleared before the memory is freed.
    g_CodeTables = {};
    g_CodeChunks.globalCount = 0;
    g_CodeChunks.instanceCount = 0;
    Variable_Global_ClearSlots();
    g_GeneralSettings.formatVersion = 0;
    MemoryManager::Free(m_pFile);
    // Cleared so that the next Unload does not free the same block twice.
    m_pFile = nullptr;
}
