// Whole games through game_save and game_load: rooms, the current room, instances with their
// variables, deactivated instances, a kept persistent room and the instance id counter come back;
// a damaged save is refused and leaves the running game as it was.

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/IO/IO_SavedState.h"
#include "Files/Support/LoadSave.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Persist.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Save.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Step.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/Variable/Variable_GlobalSave.h"
#include "Files/Variable/Variable_State.h"
#include "Zorvane_CommandLine.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"

#include "support/FileAreas.h"
#include "support/QuietOutput.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr int32_t THING = 0;
constexpr int32_t KEEPER = 1;
constexpr int32_t SAVER = 2;
constexpr int32_t HALL = 0;
constexpr int32_t VAULT = 1;
constexpr int32_t YARD = 2;
constexpr int32_t USER_SAVE = EVENT_OTHER_USER0;
constexpr int32_t USER_LOAD = EVENT_OTHER_USER0 + 1;
const char* const VARIABLES[] = {"hp", "treasure", "meta", "note"};
// The variables the game's code names: an instance variable first, so that it takes the first
// script-variable id; a global named as a built-in variable; and a global of its own name.
const char* const UsesVariables = ".code uses_variables\n"
                                  "    push.v self.hp\n    popz.v\n"
                                  "    push.v global.score\n    popz.v\n"
                                  "    push.v global.best\n    popz.v\n"
                                  "    exit.i\n";

void Set(CInstance* instance, const char* name, RValue value)
{
    RValue* cell = instance->GetOrAddProperty(name);
    RValue_Free(cell);
    *cell = value;
    if (RValue_Kind(value) == KIND_ARRAY)
        GCWriteBarrier(instance, value.pArray);
}

std::string ValueText(const RValue& v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
        return std::to_string(v.val);
    case KIND_STRING:
        return "'" + std::string(v.pRefString->m_pText) + "'";
    case KIND_ARRAY: {
        std::string text = "[";
        for (int32_t i = 0; i < v.pArray->GetLength(); ++i)
            text += (i > 0 ? "," : "") + ValueText(*v.pArray->GetItem(i));
        return text + "]";
    }
    case KIND_OBJECT:
        return "struct";
    case KIND_UNDEFINED:
        return "undefined";
    default:
        return "kind" + std::to_string(RValue_Kind(v));
    }
}

CInstance* Find(int32_t id)
{
    KKObjectBase* found = Instance_FindByID(id);
    return found != nullptr && found->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(found) : nullptr;
}

std::string InstanceText(CInstance* instance)
{
    std::string text = std::to_string(instance->m_id) + " obj " + std::to_string(instance->m_objectIndex) + " at " +
                       std::to_string(instance->m_x) + "," + std::to_string(instance->m_y) +
                       ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0 ? " off" : "") +
                       ((instance->m_instanceFlags & INSTANCE_PERSISTENT) != 0 ? " persistent" : "");
    for (const char* name : VARIABLES)
        if (instance->HasProperty(name))
            text += std::string(" ") + name + "=" + ValueText(*instance->FindProperty(name));
    return text;
}

std::string CollisionListText(const CollisionLinkList& list)
{
    std::string text;
    for (const CollisionLink* link = list.sentinel.next; link != &list.sentinel; link = link->next)
        text += " " + std::to_string(link->instance->m_id);
    return text;
}

std::string ListText(CInstance* head)
{
    std::string text;
    for (CInstance* i = head; i != nullptr; i = i->m_pRoomNext)
        text += "\n    " + InstanceText(i);
    return text;
}

// A global variable of the game, found by its name as the loader finds it (a built-in variable's
// name gives the built-in's id).
RValue* Global(const char* name)
{
    return VM_LocalCell(g_pGlobalObject, Variable_FindOrAllocSlot(nullptr, name), true);
}

// Everything a load replaces.

std::string GameState()
{
    std::string text = "current room " + std::to_string(Run_CurrentRoomIndex) +
                       (Run_CurrentRoom == Room_GetRunning(Run_CurrentRoomIndex) ? "" : " (elsewhere)") +
                       ", last instance id " + std::to_string(Room_GetLastInstanceId()) + ", last tile id " +
                       std::to_string(Room_GetLastTileId()) + ", score " + std::to_string(g_GameGlobals.score) +
                       ", global.score " + ValueText(*Global("score")) + ", global.best " + ValueText(*Global("best"));
    for (int32_t index = 0; index < Room_RunningCount(); ++index) {
        CRoom* room = Room_GetRunning(index);
        text += "\nroom " + std::to_string(index) + ":";
        if (room == nullptr)
            continue;
        text += std::string(room->m_persistent ? " persistent" : "") + " " + std::to_string(room->m_width) + "x" +
                std::to_string(room->m_height) + "\n  active" + ListText(room->m_pActiveHead) + "\n  deactivated" +
                ListText(room->m_pDeactiveHead);
    }
    std::vector<int32_t> mapped;
    for (CInstance* instance : InstanceIdMap_Instances())
        mapped.push_back(instance->m_id);
    std::sort(mapped.begin(), mapped.end());
    text += "\nmapped:";
    for (int32_t id : mapped)
        text += " " + std::to_string(id);
    for (int32_t object : {THING, KEEPER, SAVER}) {
        std::vector<int32_t> ids;
        for (auto* node = Object_Data(object)->m_instances.Head(); node != nullptr; node = node->next)
            ids.push_back(node->value->m_id);
        std::sort(ids.begin(), ids.end());
        text += "\nobject " + std::to_string(object) + ":";
        for (int32_t id : ids)
            text += " " + std::to_string(id);
    }
    return text;
}

// The game state and the collision upkeep of the running room, which a refused load must not
// disturb either (a load that is carried out builds it anew).
std::string RunningGameState()
{
    std::string marks;
    for (int32_t object : {THING, KEEPER, SAVER})
        if ((Object_Data(object)->m_flags & OBJECT_IN_COLLISION_TREE) != 0)
            marks += " " + std::to_string(object);
    return GameState() + "\ncollision tree of objects" + marks + (g_CollisionTreeHoldsAll ? ", keeps all" : "") +
           ", pending" + CollisionListText(g_CollisionPending) + ", to check" + CollisionListText(g_CollisionCheck);
}

RoomInstanceEntry Placed(int32_t object, int32_t id, int32_t x, int32_t y)
{
    RoomInstanceEntry entry;
    entry.object = object;
    entry.id = id;
    entry.x = x;
    entry.y = y;
    return entry;
}

// Objects: Thing is solid (kept in the collision tree) and logs 11 on Create; Keeper is persistent and logs 21 on
// Create; Saver saves the game into buffer B in User 0 and queues its load from B in User 1. Rooms: 0 hall (Things
// 100001 and 100002, Keeper 100003), 1 vault, persistent (Thing 100004), 2 yard (Thing 100005 and Saver 100006).
class SaveRoundTripTest : public testing::Test {
protected:
    // The refused loads each leave a warning on the console: thousands in the truncation tests.
    QuietOutput quiet;

    void SetUp() override
    {
        FreeAllBuffers();
        Run_ClearQueuedGameLoad();
        savedHooks = g_SaveGameHooks;
        SaveGameHooks_InstallRunValues();
        Variable_Global_InstallSaveHooks();
        Room_InstallSaveHooks();
        IO_InstallSaveHooks();
        Camera_InstallHooks();
        saveBuffer = CreateBuffer(64, BUFFER_GROW, 1);
        // As in the runner, the built-in variables are known before the game's names are read.
        Variable_BuiltIn_Init();
        // The frames collect, as in a running game: what a load brings must be reachable.
        savedAutomaticGC = g_AutomaticGC;
        g_AutomaticGC = true;

        game = std::make_unique<InstanceGame>(
            ZasmLogEntry("thing_create", 11) + ZasmLogEntry("keeper_create", 21) +
            ZasmLogEntry("saver_save", 31, ZasmCall("game_save_buffer", {saveBuffer})) +
            ZasmLogEntry("saver_load", 32, ZasmCall("game_load_buffer", {saveBuffer})) + UsesVariables);
        ObjectEntry thing;
        thing.name = "Thing";
        thing.solid = true;
        thing.events = {game->Event(EVENT_CREATE, 0, "thing_create")};
        ObjectEntry keeper;
        keeper.name = "Keeper";
        keeper.persistent = true;
        keeper.events = {game->Event(EVENT_CREATE, 0, "keeper_create")};
        ObjectEntry saver;
        saver.name = "Saver";
        saver.events = {game->Event(EVENT_OTHER, USER_SAVE, "saver_save"),
                        game->Event(EVENT_OTHER, USER_LOAD, "saver_load")};
        game->objects = {thing, keeper, saver};
        RoomEntry hall;
        hall.name = "hall";
        hall.instances = {Placed(THING, 100001, 10, 10), Placed(THING, 100002, 20, 20), Placed(KEEPER, 100003, 5, 5)};
        RoomEntry vault;
        vault.name = "vault";
        vault.persistent = true;
        vault.width = 800;
        vault.instances = {Placed(THING, 100004, 40, 40)};
        RoomEntry yard;
        yard.name = "yard";
        yard.height = 600;
        yard.instances = {Placed(THING, 100005, 70, 70), Placed(SAVER, 100006, 0, 0)};
        game->rooms = {hall, vault, yard};
        game->roomOrder = {HALL, VAULT, YARD};
        ASSERT_TRUE(game->Load());
        Room_SetLastInstanceId(100006);
        g_RunState = 1;
        Run_StartGame();
    }

    void TearDown() override
    {
        Run_ClearQueuedGameLoad();
        g_RunState = 0;
        game.reset();
        Variable_BuiltIn_Shutdown();
        g_AutomaticGC = savedAutomaticGC;
        g_SaveGameHooks = savedHooks;
        g_CameraManager.Reset();
        FreeAllBuffers();
    }

    static void GoTo(int32_t room)
    {
        Command_RoomGoto(room);
        Run_HandlePendingRoom();
    }

    // One frame of the main loop: a queued load first, the step, then the pending room change.
    static void Frame()
    {
        Run_Frame();
        Run_HandlePendingRoom();
    }

    // The state that is saved: the vault kept with a moved Thing holding nested values, the yard
    // current with the carried Keeper, a deactivated Thing and a Thing made at run time.
    static void PlayToTheSavePoint()
    {
        GoTo(VAULT);
        CInstance* hoard = Find(100004);
        hoard->m_x = 55.0f;
        hoard->m_y = 66.0f;
        Set(hoard, "treasure", ArrayOf({Number(1), Text("gold"), ArrayOf({Number(2), ArrayOf({Number(3)})})}));
        Set(hoard, "hp", Number(7.5));
        GoTo(YARD);
        CInstance* keeper = Find(100003);
        keeper->m_x = 300.0f;
        Set(keeper, "note", Text("carried"));
        Set(keeper, "treasure", ArrayOf({ArrayOf({}), Text("x")}));
        Find(100005)->Deactivate();
        Run_ApplyDeferredChanges();
        CInstance* made = Command_CreateInstanceDepth(THING, 123.0f, 45.0f, 0);
        Set(made, "hp", Number(-2));
        g_GameGlobals.score = 4321;
        RValue best = ArrayOf({Text("top"), Number(99)});
        RValue_Copy(Global("best"), &best);
        RValue_SetNumber(Global("score"), 5);
        RValue_FreeRead(&best);
    }

    // Moves, changes, destroys and creates so that nothing of the saved state is left as it was.
    static void PlayOn()
    {
        Command_Destroy(Find(100007));
        Find(100003)->m_x = 1.0f;
        Set(Find(100003), "note", Text("changed"));
        GoTo(VAULT);
        Find(100004)->m_y = 999.0f;
        Set(Find(100004), "treasure", Number(0));
        GoTo(HALL);
        Command_CreateInstanceDepth(THING, 1.0f, 1.0f, 0);
        Command_CreateInstanceDepth(THING, 2.0f, 2.0f, 0);
        g_GameGlobals.score = 1;
        RValue_SetNumber(Global("best"), 0);
        RValue_SetNumber(Global("score"), 99);
        // As after collision queries: the tree keeps every instance and the Keeper's object.
        g_CollisionTreeHoldsAll = true;
        Object_MarkCollisionTree(Object_Data(KEEPER));
        Collision_UpdatePending();
    }

    static std::vector<uint8_t> BufferBytes(int32_t id)
    {
        IBuffer* buffer = GetIBuffer(id);
        return std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + buffer->m_UsedSize);
    }

    // Queues the bytes as a buffer of their own and carries out the load, which must be refused;
    // the console lines written.
    static std::vector<std::string> LoadRefused(const std::vector<uint8_t>& bytes)
    {
        const int32_t id = CreateBuffer(std::max<int32_t>(1, static_cast<int32_t>(bytes.size())), BUFFER_GROW, 1);
        IBuffer* buffer = GetIBuffer(id);
        if (!bytes.empty())
            std::memcpy(buffer->m_pData, bytes.data(), bytes.size());
        buffer->m_UsedSize = static_cast<int32_t>(bytes.size());
        const std::vector<std::string> lines = ConsoleOf([&] {
            EXPECT_TRUE(Run_QueueGameLoadBuffer(id));
            EXPECT_EQ(Run_LoadQueuedGame(), false);
        });
        DeleteIBuffer(id);
        return lines;
    }

    FileAreas areas;
    int32_t saveBuffer = -1;
    bool savedAutomaticGC = true;
    SaveGameHooks savedHooks{};
    std::unique_ptr<InstanceGame> game;
};

TEST_F(SaveRoundTripTest, GameLoadBringsBackRoomsInstancesVariablesAndIds)
{
    PlayToTheSavePoint();
    const std::string saved = GameState();
    ASSERT_TRUE(Run_SaveGame("slot.sav"));
    PlayOn();
    ASSERT_NE(GameState(), saved);

    ASSERT_TRUE(Run_QueueGameLoad("slot.sav"));
    TestLog().clear();
    Frame();
    EXPECT_EQ(GameState(), saved);
    EXPECT_TRUE(TestLogValues().empty()) << "a load runs no Create event";
    EXPECT_EQ(Run_CurrentRoomIndex, YARD);
    EXPECT_EQ(Run_CurrentRoom->m_height, 600);
    EXPECT_EQ(Room_GetRunning(HALL), nullptr) << "the hall was not kept when the game was saved";
    // The global object's own properties are no globals: its container stays in place.
    const RValue* container = g_pGlobalObject->FindProperty("ObjectContainer");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->pObj, g_pGlobalObjectContainer);

    // The made instance came back with its id and place; the deactivated one stays out of passes.
    CInstance* made = Find(100007);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_x, 123.0f);
    EXPECT_EQ(made->FindProperty("hp")->val, -2.0);
    CInstance* off = Find(100005);
    ASSERT_NE(off, nullptr);
    EXPECT_NE(off->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(Run_CurrentRoom->m_deactiveCount, 1);

    // New instances go on from the saved counter.
    EXPECT_EQ(Command_CreateInstanceDepth(THING, 0.0f, 0.0f, 0)->m_id, 100008);

    // The kept vault becomes current again unchanged, without Create events.
    TestLog().clear();
    GoTo(VAULT);
    EXPECT_TRUE(TestLogValues().empty());
    CInstance* hoard = Find(100004);
    ASSERT_NE(hoard, nullptr);
    EXPECT_EQ(hoard->m_x, 55.0f);
    EXPECT_EQ(hoard->m_y, 66.0f);
    EXPECT_EQ(ValueText(*hoard->FindProperty("treasure")), "[1.000000,'gold',[2.000000,[3.000000]]]");
    EXPECT_NE(Find(100003), nullptr) << "the persistent Keeper came along";
    EXPECT_EQ(Run_CurrentRoom->m_width, 800);
}

TEST_F(SaveRoundTripTest, StructsComeBackWithTheirPropertiesAndStayShared)
{
    GoTo(VAULT);
    RValue meta{};
    KKCreateStruct(&meta);
    RValue level = Number(4);
    RValue_Copy(meta.pObj->GetOrAddProperty("level"), &level);
    RValue inner{};
    KKCreateStruct(&inner);
    RValue_Copy(inner.pObj->GetOrAddProperty("owner"), &meta);
    RValue_Copy(meta.pObj->GetOrAddProperty("inner"), &inner);
    Set(Find(100004), "meta", meta);
    Set(Find(100004), "treasure", ArrayOf({Number(1), meta}));
    ASSERT_TRUE(Run_SaveGameBuffer(saveBuffer));
    Set(Find(100004), "meta", Number(0));
    ASSERT_TRUE(Run_QueueGameLoadBuffer(saveBuffer));
    ASSERT_TRUE(Run_LoadQueuedGame());

    const RValue* loaded = Find(100004)->FindProperty("meta");
    ASSERT_EQ(RValue_Kind(*loaded), KIND_OBJECT);
    KKObjectBase* struct_ = loaded->pObj;
    ASSERT_TRUE(struct_->HasProperty("level"));
    EXPECT_EQ(struct_->FindProperty("level")->val, 4.0);
    const RValue* treasure = Find(100004)->FindProperty("treasure");
    ASSERT_EQ(RValue_Kind(*treasure), KIND_ARRAY);
    EXPECT_EQ(treasure->pArray->GetItem(1)->pObj, struct_) << "one struct, shared as it was";
    const RValue* loadedInner = struct_->FindProperty("inner");
    ASSERT_EQ(RValue_Kind(*loadedInner), KIND_OBJECT);
    EXPECT_EQ(loadedInner->pObj->FindProperty("owner")->pObj, struct_) << "the cycle is kept";
}

TEST_F(SaveRoundTripTest, TheBuiltinsSaveIntoABufferAndLoadAtTheNextFrameStart)
{
    PlayToTheSavePoint();
    const std::string saved = GameState();
    CInstance* saver = Find(100006);
    PerformEvent(saver, saver, SAVER, EVENT_OTHER, USER_SAVE);
    ASSERT_GT(GetIBuffer(saveBuffer)->m_UsedSize, 0);
    PlayOn();
    GoTo(YARD);
    saver = Find(100006);
    GetIBuffer(saveBuffer)->Seek(0, 0);
    PerformEvent(saver, saver, SAVER, EVENT_OTHER, USER_LOAD);
    EXPECT_NE(GameState(), saved) << "the load waits for the next frame";
    Frame();
    EXPECT_EQ(GameState(), saved);
    EXPECT_EQ(Run_GetSaveGameTag(), SAVE_GAME_TAG);
}

// Offsets of the stream's parts, found from what the game holds.
struct StreamLayout {
    size_t roomCount = 0;     // the s32 room count
    size_t treasureArray = 0; // the length word of the vault Thing's "treasure" array
    size_t globalCount = 0;   // the number of global variables
};

size_t FindBytes(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern)
{
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? 0 : static_cast<size_t>(at - bytes.begin());
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> words)
{
    std::vector<uint8_t> bytes;
    for (int32_t w : words)
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
    return bytes;
}

TEST_F(SaveRoundTripTest, DamagedSavesAreRefusedAndChangeNothing)
{
    PlayToTheSavePoint();
    ASSERT_TRUE(Run_SaveGameBuffer(saveBuffer));
    const std::vector<uint8_t> good = BufferBytes(saveBuffer);
    PlayOn();
    const std::string before = RunningGameState();

    StreamLayout layout;
    // Room count 3, last instance id 100007, last tile id, then the flag of the empty hall slot.
    layout.roomCount = FindBytes(good, Words({3, 100007, Room_GetLastTileId(), 0, 1}));
    ASSERT_NE(layout.roomCount, 0u);
    // The vault's "treasure": kind 2 and length 3, then the number 1 (kind 0 and its f64).
    const std::vector<uint8_t> treasure = Words({2, 3, 0, 0, 0x3FF00000});
    layout.treasureArray = FindBytes(good, treasure) + 4;
    ASSERT_NE(layout.treasureArray, 4u);
    // Two globals: global.score, the number 5 (kind 0 and its f64), then global.best, an array of two items
    // starting with a text.
    layout.globalCount = FindBytes(good, Words({2, 0, 0, 0x40140000, 2, 2, 1}));
    ASSERT_NE(layout.globalCount, 0u);

    const auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"another number of globals", patched(layout.globalCount, 3)},
        {"room count -1", patched(layout.roomCount, -1)},
        {"room count beyond the data", patched(layout.roomCount, 0x7FFFFFFF)},
        {"room count one short", patched(layout.roomCount, 2)},
        {"room count one more", patched(layout.roomCount, 4)},
        {"room record flag 2", patched(layout.roomCount + 12, 2)},
        {"array length -1", patched(layout.treasureArray, -1)},
        {"array length beyond the data", patched(layout.treasureArray, 0x7FFFFFFF)},
        {"array length of a megabyte of items", patched(layout.treasureArray, 1 << 20)},
        {"cut before the room table", std::vector<uint8_t>(good.begin(), good.begin() + layout.roomCount)},
        {"cut inside the array", std::vector<uint8_t>(good.begin(), good.begin() + layout.treasureArray + 6)},
        {"cut before the last byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = LoadRefused(c.bytes);
        EXPECT_TRUE(Mentions(lines, "WARNING: Game load failed")) << testing::PrintToString(lines);
        EXPECT_EQ(RunningGameState(), before);
    }
}

TEST_F(SaveRoundTripTest, EveryTruncationIsRefusedAndChangesNothing)
{
    PlayToTheSavePoint();
    ASSERT_TRUE(Run_SaveGameBuffer(saveBuffer));
    const std::vector<uint8_t> good = BufferBytes(saveBuffer);
    PlayOn();
    const std::string before = RunningGameState();
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        LoadRefused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
        ASSERT_EQ(RunningGameState(), before);
    }
}
} // namespace
