/*
 * Exercises saving a running game to a byte stream and loading it back, through files and through
 * buffers, with a small fake game plugged into g_SaveGameHooks. A typical test builds state A,
 * saves it, switches to state B, queues a load, runs it with Run_LoadQueuedGame and compares the
 * text from game::Describe. A load that succeeds must give state A back, and a refused one must
 * leave state B whole, with the rooms and arrays it had read released again. Tests that do not
 * call game::Install run the engine's own blocks instead. The fixture saves the hook table before
 * a test and puts it back afterwards, since hooks, buffers and the queued load are shared global
 * state. The Base64 tests at the end stand apart and use none of this.
 */
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/IO/IO_SavedState.h"
#include "Files/Support/LoadSave.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Persist.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Save.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Variable/Variable_GlobalSave.h"
#include "Files/Room/Room_Current.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinHarness.h"

#include "support/FileAreas.h"
#include "support/QuietOutput.h"
#include "support/SavedValueList.h"
#include "support/TestValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Little-endian bytes of a stream, built item by item.
struct Bytes {
    std::vector<uint8_t> data;

    // The cast to unsigned comes before the shift, so a negative number is cut up by its bit
    // pattern: -5 becomes FB FF FF FF.
    Bytes& S32(int32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
        // Returning the object itself allows chains such as Bytes().S32(0).S32(1).data. The chain
        // refers to a temporary, so its result has to be copied within the same statement, as the
        // callers do.
        return *this;
    }
    // Copies the bit pattern with memcpy, because reading a double through an integer pointer is
    // undefined. 0.5 is 0x3FE0000000000000, which gives six zero bytes, then E0 and 3F.
    Bytes& F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int shift = 0; shift < 64; shift += 8)
            data.push_back(static_cast<uint8_t>(bits >> shift));
        return *this;
    }
    // The closing zero byte is the only mark of where a text ends; no length is stored. An empty
    // text is therefore one zero byte.
    Bytes& Text(const std::string& text)
    {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
};

// Ids of the table buffers that exist.
std::vector<int32_t> LiveBuffers()
{
    std::vector<int32_t> ids;
    // Ids come out in ascending order, so two results can be compared directly to see whether a
    // load left a buffer behind.
    for (int32_t id = 0; id < Buffer_TableLength(); ++id)
        if (GetIBuffer(id) != nullptr)
            ids.push_back(id);
    return ids;
}

// A small game whose globals, rooms and input are the test's own: globals are values, a room
// record is a caption and a marker, the input block a tag and one number.
namespace game {
std::vector<RValue> globals;
// Owns its records. A null entry is a slot without a record, and code that walks the list has to
// test for it.
std::vector<CRoom*> rooms;
std::map<CRoom*, std::string> captions; // every room made and not yet deleted
std::vector<CRoom*> readAsCurrent;      // rooms read with the current flag
int32_t currentRoom = -1;
int32_t inputValue = 0;
int32_t lastTileId = 0;
constexpr int32_t ROOM_MARKER = 77;

// Clearing after the loop matters: the entries have been released, and a second call must find
// nothing left to free.
void FreeValues(std::vector<RValue>* values)
{
    for (RValue& v : *values)
        RValue_FreeRead(&v);
    values->clear();
}

// Holds the globals of a load until the whole stream has been accepted. Until Commit runs the
// block owns the values, so dropping it after a later block is refused frees them in the
// destructor.
class GlobalsBlock : public SavedBlock {
public:
    ~GlobalsBlock() override { FreeValues(&values); }
    void Commit() override
    {
        // The old globals are freed first, which leaves that vector empty. The swap then hands the
        // new values over and leaves this block with nothing for its destructor to free.
        FreeValues(&globals);
        globals.swap(values);
    }
    std::vector<RValue> values;
};

bool WriteGlobals(IBuffer* stream)
{
    return WriteSavedValueList(stream, globals);
}

// Accepts a count up to the limit of 1000 passed here, which is why the damage test uses 1001. On
// failure the unique_ptr destroys the block, and with it the values read so far.
SavedBlockPtr ReadGlobals(IBuffer* stream, SavedError* error)
{
    auto block = std::make_unique<GlobalsBlock>();
    if (!ReadSavedValueList(stream, 1000, "globals", &block->values, error))
        return nullptr;
    return block;
}

// Counts slots and not records, so state A reports 3 although its middle slot is null.
int32_t RoomSlotCount()
{
    return static_cast<int32_t>(rooms.size());
}

// There is no range check: the index has to be at least 0 and below RoomSlotCount(). The result
// may be null.
CRoom* RoomRecord(int32_t index)
{
    return rooms[static_cast<size_t>(index)];
}

// Finds the last instance id by taking a new one and stepping back, then sets the counter back so
// that asking does not use up an id. With the last id at 100042, the call draws 100043 and
// restores 100042. The tile id needs its game:: prefix because the parameter of the same name
// hides it.
void GetLastIds(int32_t* lastInstanceId, int32_t* lastTileId)
{
    const int32_t last = Room_NewInstanceId() - 1;
    Room_SetLastInstanceId(last);
    *lastInstanceId = last;
    *lastTileId = game::lastTileId;
}

// Writes the caption with its zero byte and then the marker. The && skips the marker once the
// caption has failed. The room must be registered in captions, as NewRoom and ReadRoom do.
bool WriteRoom(CRoom* room, IBuffer* stream)
{
    return stream->WriteString(captions[room].c_str()) == 0 && stream->WriteNumber(BUFFER_S32, ROOM_MARKER) == 0;
}

// The room is created after both items have been read and the marker checked, so the error paths
// here have nothing to delete. The marker lets a reader that has lost its place in the stream be
// noticed at once.
CRoom* ReadRoom(IBuffer* stream, bool current, SavedError* error)
{
    std::string caption;
    int32_t marker = 0;
    if (!Saved_ReadString(stream, &caption, error) || !Saved_ReadInt32(stream, &marker, error))
        return nullptr;
    if (marker != ROOM_MARKER) {
        error->Fail("room marker %d", marker);
        return nullptr;
    }
    auto* room = new CRoom();
    captions[room] = caption;
    if (current)
        readAsCurrent.push_back(room);
    return room;
}

// Takes the room out of captions as well, so that the size of the map equals the number of living
// rooms. The tests rely on this to find rooms left over from a refused load.
void DeleteRoom(CRoom* room)
{
    captions.erase(room);
    delete room;
}

// Takes ownership of the rooms in read. The old rooms are deleted before the swap, so afterwards
// read holds pointers to deleted rooms and must not be followed or freed again.
void ReplaceRooms(std::vector<CRoom*>& read, int32_t current, int32_t lastInstanceId, int32_t lastTile)
{
    for (CRoom* room : rooms)
        if (room != nullptr)
            DeleteRoom(room);
    rooms.swap(read);
    currentRoom = current;
    // The index is kept twice: currentRoom belongs to the fake game, while Run_CurrentRoomIndex is
    // the engine's own. Describe prints the engine's run values and the fake's currentRoom, so
    // both have to change together.
    Run_CurrentRoomIndex = current;
    Room_SetLastInstanceId(lastInstanceId);
    lastTileId = lastTile;
}

class InputBlock : public SavedBlock {
public:
    void Commit() override { inputValue = value; }
    int32_t value = 0;
};

// The block is eight bytes, the tag and one number, and comes last in the stream. FindOffsets
// counts back from the end by that size.
bool WriteInput(IBuffer* stream)
{
    return stream->WriteNumber(BUFFER_S32, 852) == 0 && stream->WriteNumber(BUFFER_S32, inputValue) == 0;
}

// Both numbers are read before the tag is judged, so a stream cut inside this block is reported as
// too short and not as a wrong tag.
SavedBlockPtr ReadInput(IBuffer* stream, SavedError* error)
{
    auto block = std::make_unique<InputBlock>();
    int32_t tag = 0;
    if (!Saved_ReadInt32(stream, &tag, error) || !Saved_ReadInt32(stream, &block->value, error))
        return nullptr;
    if (tag != 852) {
        error->Fail("input tag %d", tag);
        return nullptr;
    }
    return block;
}

// Replaces the globals, room and input hooks. The run value and camera hooks are left alone, so
// those parts of the stream still come from the engine even with the fake game in place.
void Install()
{
    g_SaveGameHooks.writeGlobals = WriteGlobals;
    g_SaveGameHooks.readGlobals = ReadGlobals;
    g_SaveGameHooks.roomSlotCount = RoomSlotCount;
    g_SaveGameHooks.roomRecord = RoomRecord;
    g_SaveGameHooks.getLastIds = GetLastIds;
    g_SaveGameHooks.writeRoom = WriteRoom;
    g_SaveGameHooks.readRoom = ReadRoom;
    g_SaveGameHooks.deleteRoom = DeleteRoom;
    g_SaveGameHooks.replaceRooms = ReplaceRooms;
    g_SaveGameHooks.writeInput = WriteInput;
    g_SaveGameHooks.readInput = ReadInput;
}

// Resets the fake game's own variables but not the engine's: Run_CurrentRoomIndex, the run values
// and the last instance id keep their values, so MakeStateA and MakeStateB set them themselves.
void Clear()
{
    FreeValues(&globals);
    for (CRoom* room : rooms)
        if (room != nullptr)
            DeleteRoom(room);
    rooms.clear();
    readAsCurrent.clear();
    currentRoom = -1;
    inputValue = 0;
    lastTileId = 0;
}

CRoom* NewRoom(const std::string& caption)
{
    auto* room = new CRoom();
    captions[room] = caption;
    return room;
}

// A readable summary of everything a load replaces.
std::string Describe()
{
    // The run values are fetched through the hook, so the summary covers the engine's variables as
    // well as the fake game's.
    std::string text;
    SavedRunValues run;
    g_SaveGameHooks.getRunValues(&run);
    text += "room " + std::to_string(run.currentRoom) + " pending " + std::to_string(run.pendingRoom) + " score " +
            std::to_string(run.score) + " '" + run.captionScore + "' lives " + std::to_string(run.lives) + " '" +
            run.captionLives + "' health " + std::to_string(run.health) + " '" + run.captionHealth + "' frame " +
            std::to_string(run.frameCounter) + " cursor " + std::to_string(run.cursorSprite) + "|";
    for (const RValue& v : globals) {
        // A text shows its content, a number its value and an array only its length. The globals
        // of state A read "n:12.500000,s:hello,a3,".
        const uint32_t kind = RValue_Kind(v);
        if (kind == KIND_STRING)
            text += std::string("s:") + v.pRefString->m_pText;
        else if (kind == KIND_ARRAY)
            text += "a" + std::to_string(v.pArray->GetLength());
        else
            text += "n:" + std::to_string(v.val);
        text += ",";
    }
    text += "|";
    // An empty slot is written as "-;", so a lost or shifted slot shows up: state A gives
    // "first;-;third;".
    for (CRoom* room : rooms)
        text += room != nullptr ? captions[room] + ";" : std::string("-;");
    text += "|current " + std::to_string(currentRoom) + " ids ";
    int32_t lastInstance = 0;
    int32_t lastTile = 0;
    GetLastIds(&lastInstance, &lastTile);
    text += std::to_string(lastInstance) + "/" + std::to_string(lastTile) + " input " + std::to_string(inputValue);
    return text;
}
} // namespace game

// A save area and a game folder of its own for every test; the saved-game blocks start as the
// engine's own.
class SaveGameTest : public testing::Test {
protected:
    // The refused loads each leave a warning on the console: thousands in the truncation tests.
    QuietOutput quiet;

    void SetUp() override
    {
        // The copy has to be taken before the install calls below, which write into the same
        // table. TearDown puts it back.
        m_hooks = g_SaveGameHooks;
        SaveGameHooks_InstallRunValues();
        Variable_Global_InstallSaveHooks();
        Room_InstallSaveHooks();
        IO_InstallSaveHooks();
        Camera_InstallHooks();
        // A load still queued from elsewhere would make the next file request be refused, so each
        // test starts with an empty queue and no pending room.
        Run_ClearQueuedGameLoad();
        Run_PendingRoom = -1;
        g_GeneralSettings.gameId = 0;
    }
    void TearDown() override
    {
        // The queued load goes first, while the buffer it may refer to still exists;
        // FreeAllBuffers follows further down.
        Run_ClearQueuedGameLoad();
        game::Clear();
        g_SaveGameHooks = m_hooks;
        g_CameraManager.Reset();
        FreeAllBuffers();
        Debug_FreeTags();
        g_GameMajorVersion = 0;
        g_GeneralSettings.debuggerDisabled = 0;
    }

    // The fake game in state A: three rooms (the middle one without a record), globals holding a
    // number, a text and a nested array, and run values of its own.
    static void MakeStateA()
    {
        game::Clear();
        game::Install();
        game::globals.push_back(Number(12.5));
        game::globals.push_back(Text("hello"));
        game::globals.push_back(ArrayOf({Text("x"), ArrayOf({Number(1), Number(2)}), Number(3)}));
        game::rooms = {game::NewRoom("first"), nullptr, game::NewRoom("third")};
        game::currentRoom = 2;
        game::inputValue = 31;
        game::lastTileId = 10000007;
        Room_SetLastInstanceId(100042);
        SavedRunValues run;
        // Set on its own because the saved room number follows this index: the stream test assigns
        // 1 to it, leaves run.currentRoom alone and still expects 1 in the stream.
        Run_CurrentRoomIndex = 2;
        run.pendingRoom = -1;
        run.score = 250;
        run.captionScore = "Points: ";
        run.lives = 3;
        run.captionLives = "";
        run.health = 57.25;
        run.frameCounter = 9000;
        run.cursorSprite = 4;
        g_SaveGameHooks.setRunValues(run);
    }

    // A different state B that a load must replace or, when refused, keep.
    static void MakeStateB()
    {
        // Does not install the fake hooks. Tests that load into state B call MakeStateA first, and
        // its hooks stay in place.
        game::Clear();
        game::globals.push_back(Text("other"));
        game::rooms = {game::NewRoom("b0")};
        game::currentRoom = 0;
        game::inputValue = 5;
        game::lastTileId = 3;
        Room_SetLastInstanceId(100500);
        SavedRunValues run;
        Run_CurrentRoomIndex = 0;
        run.score = 1;
        run.captionScore = "B";
        g_SaveGameHooks.setRunValues(run);
    }

    // The stream of the current state.
    static std::vector<uint8_t> SavedStream()
    {
        // Alignment 1 keeps the items free of padding, which the offsets in FindOffsets depend on.
        // The 16 bytes are only a start, as the buffer grows.
        const int32_t id = CreateBuffer(16, BUFFER_GROW, 1);
        EXPECT_TRUE(Run_SaveGameBuffer(id));
        IBuffer* buffer = GetIBuffer(id);
        // The bytes are copied out before DeleteIBuffer, because m_pData belongs to the buffer.
        std::vector<uint8_t> bytes(buffer->m_pData, buffer->m_pData + buffer->m_UsedSize);
        DeleteIBuffer(id);
        return bytes;
    }

    // Queues the bytes as a buffer and runs the frame-start load.
    static bool LoadBytes(const std::vector<uint8_t>& bytes, std::vector<std::string>* console = nullptr)
    {
        const int32_t id = CreateBuffer(static_cast<int32_t>(bytes.size()), BUFFER_GROW, 1);
        // An empty vector may have a null data pointer, and the truncation test does pass length
        // 0, so the copy is skipped then.
        if (!bytes.empty())
            std::memcpy(GetIBuffer(id)->m_pData, bytes.data(), bytes.size());
        bool loaded = false;
        // Queueing and loading are captured together, so the console lines hold the warnings of
        // both steps. The buffer may be deleted only after this, because its content is read when
        // the queued load runs and not when it is queued.
        std::vector<std::string> lines = ConsoleOf([&] {
            EXPECT_TRUE(Run_QueueGameLoadBuffer(id));
            loaded = Run_LoadQueuedGame();
        });
        if (console != nullptr)
            *console = lines;
        DeleteIBuffer(id);
        return loaded;
    }

    FileAreas areas;

private:
    SaveGameHooks m_hooks{};
};

TEST_F(SaveGameTest, StreamHoldsTheRunValuesThenTheBlocksInOrder)
{
    // The fake game is not installed here, so the engine's own globals, room and input blocks are
    // written. They are empty, which leaves just their counts, ids and tags.
    g_GeneralSettings.gameId = 4242;
    Run_PendingRoom = 3;
    Room_SetLastInstanceId(100017);
    Room_SetLastTileId(10000007);
    Run_CurrentRoomIndex = 1;
    SavedRunValues run;
    run.transitionKind = 2;
    run.score = -5;
    run.showScore = 0;
    run.scoreDisplayAssigned = 1;
    run.captionScore = "S";
    run.lives = 7;
    run.showLives = 1;
    run.captionLives = "";
    run.health = 0.5;
    run.showHealth = 1;
    run.captionHealth = "HP";
    run.cursorSprite = 12;
    run.frameCounter = 77;
    run.drawEnabled = 0;
    run.pendingRoom = 3;
    run.gameId = 4242;
    g_SaveGameHooks.setRunValues(run);

    // The run values take 70 bytes: eight numbers (32), "S" with its zero (2), two numbers (8),
    // the empty text (1), the double (8), one number (4), "HP" with its zero (3) and three numbers
    // (12). Nine more numbers for the blocks add 36, 106 bytes in all. Unlike neighbours, such as
    // 12 for cursorSprite and 77 for frameCounter, would show two swapped fields.
    const std::vector<uint8_t> expected = Bytes()
                                              .S32(852)
                                              .S32(4242)
                                              .S32(1)
                                              .S32(3)
                                              .S32(2)
                                              .S32(-5)
                                              .S32(0)
                                              .S32(1)
                                              .Text("S")
                                              .S32(7)
                                              .S32(1)
                                              .Text("")
                                              .F64(0.5)
                                              .S32(1)
                                              .Text("HP")
                                              .S32(12)
                                              .S32(77)
                                              .S32(0)
                                              .S32(0) // globals: none, no declared table
                                              .S32(0)
                                              .S32(1) // cameras: one empty slot
                                              .S32(0)
                                              .S32(0) // rooms: no slots, last ids
                                              .S32(100017)
                                              .S32(10000007)
                                              .S32(852) // input: tag, no records
                                              .S32(0)
                                              .data;
    EXPECT_EQ(SavedStream(), expected);
}

TEST_F(SaveGameTest, FileRoundTripRestoresEveryBlock)
{
    MakeStateA();
    const std::string stateA = game::Describe();
    ASSERT_TRUE(Run_SaveGame("slot1.sav"));
    ASSERT_TRUE(fs::exists(areas.save / "slot1.sav"));
    MakeStateB();
    ASSERT_NE(game::Describe(), stateA);

    // Taken after the save and before queueing, so the same ids must be alive again once the load
    // is done.
    const std::vector<int32_t> before = LiveBuffers();
    std::vector<std::string> console = ConsoleOf([&] {
        // An ASSERT inside the lambda leaves only the lambda, and the checks after ConsoleOf still
        // run.
        ASSERT_TRUE(Run_QueueGameLoad("slot1.sav"));
        EXPECT_EQ(LiveBuffers().size(), before.size() + 1) << "the file is read into a buffer of its own";
        EXPECT_TRUE(Run_LoadQueuedGame());
    });
    EXPECT_TRUE(console.empty());
    EXPECT_EQ(Run_GetSaveGameTag(), 852);
    EXPECT_EQ(LiveBuffers(), before) << "the buffer game_load made is deleted after the load";
    // The record of the saved current room is read as the current one.
    EXPECT_EQ(game::readAsCurrent, std::vector<CRoom*>{game::rooms[2]});
    EXPECT_EQ(game::Describe(), stateA);
    EXPECT_FALSE(Run_LoadQueuedGame()) << "nothing is queued any more";
}

// Cuts the stream at each length from 0 to one byte short of the whole. State B is built once
// before the loop, so a cut that changed anything would also show in the rounds after it.
TEST_F(SaveGameTest, EveryTruncationLeavesTheGameAsItWas)
{
    MakeStateA();
    const std::vector<uint8_t> stream = SavedStream();
    MakeStateB();
    const std::string stateB = game::Describe();
    // State B holds no arrays of its own, whereas the stream has a nested one, so arrays left over
    // from a partial read raise this count.
    const int32_t objects = g_ObjectSlots.count;
    for (size_t length = 0; length < stream.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<std::string> console;
        EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(stream.begin(), stream.begin() + length), &console));
        EXPECT_TRUE(Mentions(console, "WARNING: Game load failed, ")) << (console.empty() ? "" : console[0]);
        EXPECT_EQ(game::Describe(), stateB);
        // The one entry is the room of state B. A cut inside the last eight bytes is the hardest
        // case: both rooms of state A have been read by then and have to be deleted.
        EXPECT_EQ(game::captions.size(), 1u) << "rooms read by a refused load are deleted";
        EXPECT_EQ(g_ObjectSlots.count, objects) << "arrays read by a refused load are freed";
    }
    std::vector<uint8_t> longer = stream;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_TRUE(LoadBytes(longer)) << "bytes after the stream are not part of it";
}

// Offsets of the items that the damage cases patch.
struct StreamOffsets {
    // Byte position of the count that opens the globals block; the kind word of the first value
    // follows four bytes later.
    int32_t globals = 0;
    int32_t firstGlobal = 0;
    int32_t cameras = 0;
    int32_t rooms = 0;
    int32_t firstRoomFlag = 0;
    int32_t firstRoomMarker = 0;
    int32_t input = 0;
};

// Walks the stream with the engine's readers up to the globals, whose length varies, and adds
// fixed distances from the cameras on. Those distances fit state A, with its single empty camera
// slot and a first room called "first"; for other streams use only the globals offset. The
// argument is a copy, so the caller's bytes are not touched.
StreamOffsets FindOffsets(std::vector<uint8_t> stream)
{
    StreamOffsets at;
    IBuffer b(stream.data(), static_cast<int32_t>(stream.size()), BUFFER_FIXED, 1, false);
    SavedRunValues run;
    SavedError error;
    int32_t tag = 0;
    Saved_ReadInt32(&b, &tag, &error);
    for (int32_t* field : {&run.gameId, &run.currentRoom, &run.pendingRoom, &run.transitionKind, &run.score,
                           &run.showScore, &run.scoreDisplayAssigned})
        Saved_ReadInt32(&b, field, &error);
    Saved_ReadString(&b, &run.captionScore, &error);
    Saved_ReadInt32(&b, &run.lives, &error);
    Saved_ReadInt32(&b, &run.showLives, &error);
    Saved_ReadString(&b, &run.captionLives, &error);
    Saved_ReadDouble(&b, &run.health, &error);
    Saved_ReadInt32(&b, &run.showHealth, &error);
    Saved_ReadString(&b, &run.captionHealth, &error);
    for (int32_t* field : {&run.cursorSprite, &run.frameCounter, &run.drawEnabled})
        Saved_ReadInt32(&b, field, &error);
    at.globals = b.m_Position;
    at.firstGlobal = at.globals + 4;
    // Called only to move the position past the block. The returned block is dropped at once and
    // frees the values it read.
    game::ReadGlobals(&b, &error);
    at.cameras = b.m_Position;
    // Steps over the camera capacity and the flag of its one empty slot, four bytes each.
    at.rooms = at.cameras + 8;
    // Steps over three numbers: the slot count, the last instance id and the last tile id.
    at.firstRoomFlag = at.rooms + 12;
    // The caption lies between flag and marker: 4 bytes of flag, 5 letters and the zero byte put
    // the marker 10 bytes after the flag.
    at.firstRoomMarker = at.firstRoomFlag + 4 + static_cast<int32_t>(std::strlen("first")) + 1;
    at.input = static_cast<int32_t>(stream.size()) - 8;
    EXPECT_TRUE(error.text.empty()) << error.text;
    return at;
}

TEST_F(SaveGameTest, LyingCountsFlagsAndTagsAreRefused)
{
    MakeStateA();
    const std::vector<uint8_t> stream = SavedStream();
    const StreamOffsets at = FindOffsets(stream);
    MakeStateB();
    const std::string stateB = game::Describe();
    struct Case {
        const char* name;
        int32_t offset;
        int32_t value;
        const char* warning;
    };
    // The two bad global counts reach different checks: 1001 breaks the limit of 1000, while 900
    // is within it but asks for more values than the data holds. The room flag is set to 2 because
    // 1 announces a record.
    const Case cases[] = {
        {"format tag", 0, 851, "WARNING: Game load failed, the data is not a saved game (format tag 851)"},
        {"global count", at.globals, 1001, "the saved count of globals (1001) is out of range"},
        {"global count past the data", at.globals, 900, "runs past the end"},
        {"global value kind", at.firstGlobal, 99, "unknown kind word 0x00000063"},
        {"camera capacity", at.cameras, 0x40000000, "camera slots"},
        {"room count", at.rooms, 0x7FFFFFFF, "the saved count of rooms (2147483647) runs past the end"},
        {"negative room count", at.rooms, -3, "the saved count of rooms (-3) is out of range"},
        {"room flag", at.firstRoomFlag, 2, "room 0 has the bad record flag 2"},
        {"room record", at.firstRoomMarker, 78, "room marker 78"},
        {"input tag", at.input, 853, "input tag 853"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = stream;
        // Overwrites four bytes in little-endian order on a fresh copy, so the cases do not add
        // up. 851 is 0x353 and becomes 53 03 00 00.
        for (int32_t i = 0; i < 4; ++i)
            damaged[static_cast<size_t>(c.offset + i)] =
                static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
        std::vector<std::string> console;
        EXPECT_FALSE(LoadBytes(damaged, &console));
        EXPECT_TRUE(Mentions(console, c.warning)) << (console.empty() ? "no warning" : console[0]);
        // The input tag case shows that nothing is committed early: globals, cameras and rooms
        // have all been read well by then, and state B must still stand.
        EXPECT_EQ(game::Describe(), stateB);
        EXPECT_EQ(game::captions.size(), 1u);
    }
    EXPECT_EQ(Run_GetSaveGameTag(), 852);
}

// Runs the engine's own blocks, as the fake game is not installed. The saved game id 9 has to
// replace the 1 set after saving.
TEST_F(SaveGameTest, EmptyBlocksReadBackAndBadOnesAreRefused)
{
    g_GeneralSettings.gameId = 9;
    const std::vector<uint8_t> stream = SavedStream();
    g_GeneralSettings.gameId = 1;
    EXPECT_TRUE(LoadBytes(stream));
    EXPECT_EQ(g_GeneralSettings.gameId, 9u);

    const StreamOffsets at = FindOffsets(stream);
    struct Case {
        const char* name;
        std::vector<uint8_t> tail; // replaces everything from the globals block on
        const char* warning;
    };
    // Each tail follows intact run values and spells out the blocks in order: two zeros for no
    // globals, the camera slots, then the room count with the last instance id 100000 and last
    // tile id 0, then the input tag and its record count. A tail stops where its fault has been
    // reached.
    const Case cases[] = {
        {"global count", Bytes().S32(2).data, "Save game format has changed"},
        {"camera record cut short", Bytes().S32(0).S32(0).S32(1).S32(1).S32(5).data, "ends early"},
        {"room record cut short", Bytes().S32(0).S32(0).S32(0).S32(1).S32(100000).S32(0).S32(1).data,
         "text without its end at room caption"},
        {"input records past the limit", Bytes().S32(0).S32(0).S32(0).S32(0).S32(100000).S32(0).S32(852).S32(129).data,
         "input records (129)"},
        {"input tag", Bytes().S32(0).S32(0).S32(0).S32(0).S32(100000).S32(0).S32(851).S32(0).data,
         "the input state block has the tag 851"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged(stream.begin(), stream.begin() + at.globals);
        damaged.insert(damaged.end(), c.tail.begin(), c.tail.end());
        std::vector<std::string> console;
        EXPECT_FALSE(LoadBytes(damaged, &console));
        EXPECT_TRUE(Mentions(console, c.warning)) << (console.empty() ? "no warning" : console[0]);
    }
    std::vector<uint8_t> withCamera(stream.begin(), stream.begin() + at.globals);
    // Two camera slots: flag 0 leaves the first empty, flag 1 announces a record of 112 numbers,
    // 448 bytes. Behind the empty room block comes one input record of 11 numbers. If the camera
    // reader took another length, the room count and input tag would be looked for in the wrong
    // place.
    Bytes camera = Bytes().S32(0).S32(0).S32(2).S32(0).S32(1);
    for (int32_t i = 0; i < 112; ++i)
        camera.S32(i);
    camera.S32(0).S32(100000).S32(0).S32(852).S32(1);
    for (int32_t i = 0; i < 11; ++i)
        camera.S32(0);
    withCamera.insert(withCamera.end(), camera.data.begin(), camera.data.end());
    EXPECT_TRUE(LoadBytes(withCamera)) << "a camera and an input record are read";
}

TEST_F(SaveGameTest, SecondLoadInAFrameIsIgnoredWithAWarning)
{
    MakeStateA();
    ASSERT_TRUE(Run_SaveGame("a.sav"));
    // The two files differ in this value alone: a.sav holds 31 and b.sav holds 1, while state B
    // has 5. Finding 31 after the load therefore identifies the file that was read.
    game::inputValue = 1;
    ASSERT_TRUE(Run_SaveGame("b.sav"));
    MakeStateB();
    const std::vector<int32_t> before = LiveBuffers();
    // A queued file load blocks later requests, whether they name a file or a buffer.
    std::vector<std::string> console = ConsoleOf([] {
        EXPECT_TRUE(Run_QueueGameLoad("a.sav"));
        EXPECT_FALSE(Run_QueueGameLoad("b.sav"));
        const int32_t id = CreateBuffer(4, BUFFER_GROW, 1);
        EXPECT_FALSE(Run_QueueGameLoadBuffer(id));
        DeleteIBuffer(id);
    });
    EXPECT_EQ(console, std::vector<std::string>(2, "WARNING: Load game being ignored due to load game already queued"));
    EXPECT_TRUE(Run_LoadQueuedGame());
    EXPECT_EQ(game::inputValue, 31) << "the first request is the one carried out";
    EXPECT_EQ(LiveBuffers(), before) << "the buffers read for both requests are gone";
}

// A queued buffer load, unlike a queued file load, gives way without a warning to a later request
// of either sort. One load is left at the end, so the second Run_LoadQueuedGame finds nothing.
TEST_F(SaveGameTest, QueuedBufferLoadIsReplacedByALaterRequest)
{
    MakeStateA();
    ASSERT_TRUE(Run_SaveGame("a.sav"));
    const std::vector<uint8_t> stream = SavedStream();
    MakeStateB();
    const int32_t id = CreateBuffer(static_cast<int32_t>(stream.size()), BUFFER_GROW, 1);
    std::memcpy(GetIBuffer(id)->m_pData, stream.data(), stream.size());
    std::vector<std::string> console = ConsoleOf([&] {
        EXPECT_TRUE(Run_QueueGameLoadBuffer(id));
        game::inputValue = 8;
        EXPECT_TRUE(Run_QueueGameLoadBuffer(id));
        EXPECT_TRUE(Run_QueueGameLoad("a.sav"));
    });
    EXPECT_TRUE(console.empty());
    EXPECT_TRUE(Run_LoadQueuedGame());
    EXPECT_FALSE(Run_LoadQueuedGame());
    EXPECT_NE(GetIBuffer(id), nullptr) << "a buffer of the game's own is never deleted by a load";
}

TEST_F(SaveGameTest, LoadRequestsThatFindNothingQueueNothing)
{
    MakeStateB();
    const std::string stateB = game::Describe();
    std::vector<std::string> console = ConsoleOf([] {
        EXPECT_FALSE(Run_QueueGameLoad(nullptr));
        EXPECT_FALSE(Run_QueueGameLoad("missing.sav"));
        EXPECT_FALSE(Run_QueueGameLoad("../outside.sav"));
        EXPECT_FALSE(Run_QueueGameLoadBuffer(99));
        EXPECT_FALSE(Run_QueueGameLoadBuffer(-1));
    });
    const std::string outside = (fs::current_path().parent_path() / "outside.sav").string();
    // Five requests give six lines, because the path outside the allowed folders is first refused
    // by the file layer and then reported as not found. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(console, (std::vector<std::string>{
                           "WARNING: Game load failed, null filename passed", "WARNING: Game load failed,  not found",
                           "Error! not allowing file operation with filename '" + outside + "'.",
                           "WARNING: Game load failed,  not found", "WARNING: No buffer available for 99",
                           "WARNING: No buffer available for -1"}));
    EXPECT_FALSE(Run_LoadQueuedGame());
    EXPECT_EQ(game::Describe(), stateB);
}

TEST_F(SaveGameTest, LoadFallsBackToTheGameFolder)
{
    MakeStateA();
    const std::vector<uint8_t> stream = SavedStream();
    MakeStateB();
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the load opens it.
    std::ofstream(areas.game / "start.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    ASSERT_TRUE(Run_QueueGameLoad("start.sav"));
    EXPECT_TRUE(Run_LoadQueuedGame());
    EXPECT_EQ(game::inputValue, 31);

    // A file of the same name in the save area comes first.
    std::ofstream(areas.save / "start.sav", std::ios::binary) << "not a save";
    // The file in the save area is refused by its first four bytes, and the load does not go on to
    // the good file in the game folder.
    std::vector<std::string> console = ConsoleOf([] {
        ASSERT_TRUE(Run_QueueGameLoad("start.sav"));
        EXPECT_FALSE(Run_LoadQueuedGame());
    });
    EXPECT_TRUE(Mentions(console, "not a saved game"));
}

// The queue remembers the id of a buffer and not its content, so the load has to look the buffer
// up again and cope with its absence.
TEST_F(SaveGameTest, BufferDeletedAfterQueueingIsNotRead)
{
    MakeStateB();
    const std::string stateB = game::Describe();
    const int32_t id = CreateBuffer(64, BUFFER_GROW, 1);
    std::vector<std::string> console = ConsoleOf([&] {
        ASSERT_TRUE(Run_QueueGameLoadBuffer(id));
        DeleteIBuffer(id);
        EXPECT_FALSE(Run_LoadQueuedGame());
    });
    EXPECT_TRUE(Mentions(console, "WARNING: Game load failed, buffer " + std::to_string(id) + " no longer exists"));
    EXPECT_EQ(game::Describe(), stateB);
}

TEST_F(SaveGameTest, UnsavableStateWritesNoFileAndKeepsTheOldOne)
{
    MakeStateA();
    ASSERT_TRUE(Run_SaveGame("slot.sav"));
    const auto before = fs::file_size(areas.save / "slot.sav");
    // An array whose first element is the array itself. Writing it out value by value would never
    // come to an end, so the save has to be refused.
    RValue cycle = ArrayOf({Number(1)});
    RValue_Copy(cycle.pArray->GetItem(0), &cycle);
    game::globals.push_back(cycle);
    std::vector<std::string> console = ConsoleOf([] { EXPECT_FALSE(Run_SaveGame("slot.sav")); });
    EXPECT_EQ(console, std::vector<std::string>{"WARNING: Game save failed, the game state cannot be saved"});
    EXPECT_EQ(fs::file_size(areas.save / "slot.sav"), before);
    const int32_t id = CreateBuffer(8, BUFFER_GROW, 1);
    GetIBuffer(id)->Seek(0, 3);
    ConsoleOf([&] { EXPECT_FALSE(Run_SaveGameBuffer(id)); });
    EXPECT_EQ(GetIBuffer(id)->m_UsedSize, 0) << "nothing of a failed save reaches the buffer";
    // Breaks the loop before game::Clear frees the globals. It also makes the state savable again,
    // so the two refusals below are due to the file names alone.
    RValue_SetUndefined(cycle.pArray->GetItem(0));
    console = ConsoleOf([] {
        EXPECT_FALSE(Run_SaveGame(nullptr));
        EXPECT_FALSE(Run_SaveGame("../escape.sav"));
    });
    const std::string outside = (fs::current_path().parent_path() / "escape.sav").string();
    EXPECT_EQ(console, (std::vector<std::string>{"WARNING: Game save failed, null filename passed",
                                                 "Error! not allowing file operation with filename '" + outside + "'.",
                                                 "WARNING: Game save failed, ../escape.sav cannot be written"}));
}

TEST_F(SaveGameTest, BufferSaveWritesAtThePositionWithTheBuffersAlignment)
{
    MakeStateA();
    const std::vector<uint8_t> plain = SavedStream();

    // Alignment 8 pads the typed writes; the stream starts at position 3 as written in place.
    const int32_t aligned = CreateBuffer(16, BUFFER_GROW, 8);
    IBuffer* buffer = GetIBuffer(aligned);
    buffer->Seek(0, 3);
    ASSERT_TRUE(Run_SaveGameBuffer(aligned));
    // Serves as the model for the padding. From position 3 the next multiple of 8 is 8, where the
    // comparison starts; its eight bytes take in the tag and the gap before 16.
    IBuffer reference(16, BUFFER_GROW, 8);
    reference.Seek(0, 3);
    SavedRunValues run;
    g_SaveGameHooks.getRunValues(&run);
    reference.WriteNumber(BUFFER_S32, 852);
    reference.WriteNumber(BUFFER_S32, run.gameId);
    EXPECT_EQ(std::memcmp(buffer->m_pData + 8, reference.m_pData + 8, 8), 0);
    // Padding alone accounts for the extra length, since both saves hold state A.
    EXPECT_GT(buffer->m_Position, static_cast<int32_t>(plain.size()));

    // Written at the start of an aligned buffer, a load reads it back.
    MakeStateB();
    buffer->Seek(0, 0);
    ASSERT_TRUE(Run_SaveGameBuffer(aligned));
    const std::string stateB = game::Describe();
    // The roles are turned round here: the buffer holds state B, so state A has to be in place for
    // the load to change anything.
    MakeStateA();
    ASSERT_TRUE(Run_QueueGameLoadBuffer(aligned));
    EXPECT_TRUE(Run_LoadQueuedGame());
    EXPECT_EQ(game::Describe(), stateB);

    // A fixed buffer without room is left untouched.
    const int32_t size = static_cast<int32_t>(SavedStream().size());
    const int32_t fixed = CreateBuffer(size - 1, BUFFER_FIXED, 1);
    std::vector<std::string> console = ConsoleOf([&] { EXPECT_FALSE(Run_SaveGameBuffer(fixed)); });
    EXPECT_TRUE(Mentions(console, "has no room"));
    EXPECT_EQ(GetIBuffer(fixed)->m_Position, 0);
    EXPECT_EQ(GetIBuffer(fixed)->m_UsedSize, 0);
    const int32_t exact = CreateBuffer(size, BUFFER_FIXED, 1);
    EXPECT_TRUE(Run_SaveGameBuffer(exact));
    ConsoleOf([] { EXPECT_FALSE(Run_SaveGameBuffer(1000)); });
}

TEST_F(SaveGameTest, DebuggerTagsInGameSpeedModeOnly)
{
    struct Case {
        int32_t majorVersion;
        uint32_t debuggerDisabled;
        int32_t tags;
    };
    // Tags appear for major version 2 with the debugger enabled; changing either of the two gives
    // none. Saving adds the first tag and loading the second, which makes 2.
    const Case cases[] = {{2, 0, 2}, {1, 0, 0}, {2, 1, 0}};
    for (const Case& c : cases) {
        // Packs both settings into one number for the failure message: version 2 with the debugger
        // disabled shows as 21.
        SCOPED_TRACE(c.majorVersion * 10 + static_cast<int32_t>(c.debuggerDisabled));
        Debug_FreeTags();
        g_GameMajorVersion = c.majorVersion;
        g_GeneralSettings.debuggerDisabled = c.debuggerDisabled;
        ASSERT_TRUE(Run_SaveGame("tagged.sav"));
        ASSERT_TRUE(Run_QueueGameLoad("tagged.sav"));
        ASSERT_TRUE(Run_LoadQueuedGame());
        ASSERT_EQ(g_DebugLink.tagCount, c.tags);
        if (c.tags == 2) {
            EXPECT_STREQ(g_DebugLink.tags[0].text, "Save game");
            EXPECT_STREQ(g_DebugLink.tags[1].text, "Load game");
            EXPECT_EQ(g_DebugLink.tags[1].kind, 2u);
        }
    }
}

TEST(Base64, EncodeMatchesPython)
{
    struct Case {
        std::string bytes;
        const char* text; // python3 base64.b64encode
    };
    // Holds each byte value once. 256 leaves a remainder of 1 when divided by 3, so this long text
    // also ends in two padding signs.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<char>(i);
    const Case cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
        {"Zorvane saves\n", "Wm9ydmFuZSBzYXZlcwo="},
        {all, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"
              "Tk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqb"
              "nJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp"
              "6uvs7e7v8PHy8/T19vf4+fr7/P3+/w=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Integer division rounds up to whole groups of three: 4 bytes give 4 * (6 / 3) + 1 = 9,
        // eight characters and the closing zero. No bytes give 1, the zero alone.
        const size_t size = 4 * ((c.bytes.size() + 2) / 3) + 1;
        // The eight spare '#' bytes show a write past the computed size.
        std::vector<char> out(size + 8, '#');
        Base64_Encode(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), out.data());
        EXPECT_STREQ(out.data(), c.text);
        EXPECT_EQ(out[size], '#') << "writes no more than 4 x ceil(n / 3) + 1 bytes";

        // Filled with 0xAA so that the closing zero can be told from a byte that was not written.
        std::vector<uint8_t> decoded(c.bytes.size() + 1, 0xAA);
        EXPECT_EQ(Base64_DecodedLength(c.text), static_cast<int32_t>(c.bytes.size()));
        Base64_Decode(c.text, static_cast<int32_t>(decoded.size()), decoded.data(), true);
        EXPECT_EQ(std::memcmp(decoded.data(), c.bytes.data(), c.bytes.size()), 0);
        EXPECT_EQ(decoded[c.bytes.size()], 0) << "terminated in a block of decoded length + 1";
    }
}

// Decoding ends at the first character outside the alphabet, '=' included, and keeps the whole
// bytes gathered so far: in "YW!j" two characters carry 12 bits, enough for "a", whereas a lone
// "Y" has 6 and gives nothing. Base64_DecodedLength may report more than is decoded, such as 3 for
// "=YWJj" and 9 for "YWJj====YWJj", so treat it as room to reserve and not as the number of bytes
// produced.
TEST(Base64, DecodeStopsAtPaddingOrForeignCharacters)
{
    struct Case {
        const char* text;
        std::string bytes;
        int32_t decodedLength;
    };
    const Case cases[] = {
        {"YW!j", "a", 1}, {"YWI=", "ab", 2},          {"YWJjYQ", "abca", 4}, {"YWJj\nYQ==", "abc", 6}, {"Y", "", 0},
        {"=YWJj", "", 3}, {"YWJj====YWJj", "abc", 9}, {"", "", 0},           {"YWJjZA", "abcd", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> out(32, 0xAA);
        Base64_Decode(c.text, static_cast<int32_t>(out.size()), out.data(), true);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), c.bytes.size()), c.bytes);
        EXPECT_EQ(out[c.bytes.size()], 0);
        // Just one closing byte is written; the next still has its filling.
        EXPECT_EQ(out[c.bytes.size() + 1], 0xAA);
        EXPECT_EQ(Base64_DecodedLength(c.text), c.decodedLength);
        EXPECT_GE(Base64_DecodedLength(c.text), static_cast<int32_t>(c.bytes.size()));
    }
    EXPECT_EQ(Base64_DecodedLength(nullptr), 0);
}

// The size counts the closing zero when one is asked for: 6 bytes hold "abcdef" without it, but
// "abcde" and the zero with it. At size 0 or below nothing is written, not even the zero.
TEST(Base64, DecodeNeverWritesPastTheOutput)
{
    struct Case {
        int32_t size;
        bool terminate;
        const char* expected; // the output bytes, then '#' for each byte left untouched
    };
    // "YWJjZGVm" is abcdef.
    const Case cases[] = {
        {6, false, "abcdef##"}, {6, true, "abcde\0##"}, {4, false, "abcd####"}, {4, true, "abc\0####"},
        {1, true, "\0#######"}, {1, false, "a#######"}, {0, true, "########"},  {-5, true, "########"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.terminate ? " terminated" : ""));
        char out[8];
        std::memset(out, '#', sizeof out);
        Base64_Decode("YWJjZGVm", c.size, out, c.terminate);
        // Both strings are built with the length 8, since some expected outputs contain a zero
        // byte that would otherwise end the comparison early.
        EXPECT_EQ(std::string(out, 8), std::string(c.expected, 8));
    }
}
} // namespace
