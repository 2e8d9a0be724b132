/*
 * Writes the whole game state into one stream and restores it from such a stream, reaching the
 * state itself through the functions in g_SaveGameHooks. A save builds the stream in a temporary
 * growing IBuffer, which then goes to a file or into a script's buffer. A load is only noted as a
 * buffer id when asked for; Run_LoadQueuedGame carries it out later, parsing everything into
 * temporary objects and committing them once all were read. The stream carries no field names, so
 * the write and read functions must keep exactly the same order.
 */
#include "Files/Run/Run_Save.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Buffer/Buffer_Saved.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Support/LoadSave.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"

#include <vector>

namespace {
constexpr int32_t SAVE_PATH_BYTES = 1024;
// Only the starting size: the stream is a BUFFER_GROW buffer, so a longer save still fits.
constexpr int32_t SAVE_BUFFER_SIZE = 131072;
constexpr uint32_t DEBUG_TAG_KIND_GAME = 2;

int32_t s_queuedBufferId = -1;  // the buffer of the queued load; -1 when none
// Set together with s_queuedBufferId for a load from a file, and left at -1 for a script's own
// buffer. It decides both whether a further request is refused and whether the buffer is deleted
// after the load.
int32_t s_createdBufferId = -1; // the buffer game_load made for it; -1 when none
// Overwritten by each LoadStream, also when the data is then refused.
int32_t s_lastTag = 0;

// The text is passed as the argument of "%s", so a percent sign in it is not taken for a format.
void QueueDebugTag(const char* text)
{
    if (Runner_IsNewerGame() && g_GeneralSettings.debuggerDisabled == 0)
        Debug_AddTag(DEBUG_TAG_KIND_GAME, "%s", text);
}

// WriteNumber gives 0 on success; turning that into a bool lets the writers chain their calls with
// &&.
bool WriteInt(IBuffer* stream, int32_t value)
{
    return stream->WriteNumber(BUFFER_S32, value) == 0;
}

// The && chain fixes the field order and stops at the first failed write. ReadRunValues must
// follow any change made here, except for the tag, which LoadStream reads itself.
bool WriteRunValues(IBuffer* stream, const SavedRunValues& v)
{
    return WriteInt(stream, SAVE_GAME_TAG) && WriteInt(stream, v.gameId) && WriteInt(stream, v.currentRoom) &&
           WriteInt(stream, v.pendingRoom) && WriteInt(stream, v.transitionKind) && WriteInt(stream, v.score) &&
           WriteInt(stream, v.showScore) && WriteInt(stream, v.scoreDisplayAssigned) &&
           stream->WriteString(v.captionScore.c_str()) == 0 && WriteInt(stream, v.lives) &&
           WriteInt(stream, v.showLives) && stream->WriteString(v.captionLives.c_str()) == 0 &&
           stream->WriteNumber(BUFFER_F64, v.health) == 0 && WriteInt(stream, v.showHealth) &&
           stream->WriteString(v.captionHealth.c_str()) == 0 && WriteInt(stream, v.cursorSprite) &&
           WriteInt(stream, v.frameCounter) && WriteInt(stream, v.drawEnabled);
}

// Empty slots are written too, so that a room keeps its index. Three slots with the middle one
// empty give 3, the two last ids, 1 and a record, 0, then 1 and a record.
bool WriteRooms(IBuffer* stream)
{
    const SaveGameHooks& hooks = g_SaveGameHooks;
    const int32_t count = hooks.roomSlotCount();
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    hooks.getLastIds(&lastInstanceId, &lastTileId);
    if (count < 0 || !WriteInt(stream, count) || !WriteInt(stream, lastInstanceId) || !WriteInt(stream, lastTileId))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CRoom* room = hooks.roomRecord(i);
        if (!WriteInt(stream, room != nullptr ? 1 : 0) || (room != nullptr && !hooks.writeRoom(room, stream)))
            return false;
    }
    return true;
}

bool WriteStream(IBuffer* stream)
{
    // A struct that several variables share is saved once for the whole game.
    if (!SaveGameHooks_EngineInstalled())
        return false;
    // Stays alive until the return, so one session covers all the blocks written below.
    SavedObjectSession session;
    SavedRunValues values;
    g_SaveGameHooks.getRunValues(&values);
    return WriteRunValues(stream, values) && g_SaveGameHooks.writeGlobals(stream) &&
           g_SaveGameHooks.writeCameras(stream) && WriteRooms(stream) && g_SaveGameHooks.writeInput(stream);
}

// Fills only the given record; the running game is not touched until LoadStream commits.
bool ReadRunValues(IBuffer* stream, SavedRunValues* v, SavedError* error)
{
    return Saved_ReadInt32(stream, &v->gameId, error) && Saved_ReadInt32(stream, &v->currentRoom, error) &&
           Saved_ReadInt32(stream, &v->pendingRoom, error) && Saved_ReadInt32(stream, &v->transitionKind, error) &&
           Saved_ReadInt32(stream, &v->score, error) && Saved_ReadInt32(stream, &v->showScore, error) &&
           Saved_ReadInt32(stream, &v->scoreDisplayAssigned, error) &&
           Saved_ReadString(stream, &v->captionScore, error) && Saved_ReadInt32(stream, &v->lives, error) &&
           Saved_ReadInt32(stream, &v->showLives, error) && Saved_ReadString(stream, &v->captionLives, error) &&
           Saved_ReadDouble(stream, &v->health, error) && Saved_ReadInt32(stream, &v->showHealth, error) &&
           Saved_ReadString(stream, &v->captionHealth, error) && Saved_ReadInt32(stream, &v->cursorSprite, error) &&
           Saved_ReadInt32(stream, &v->frameCounter, error) && Saved_ReadInt32(stream, &v->drawEnabled, error);
}

// The rooms read by a load; the ones not handed to the commit are deleted with it.
struct ReadRooms {
    ReadRooms() = default;
    // A copy would delete the same rooms a second time.
    ReadRooms(const ReadRooms&) = delete;
    ReadRooms& operator=(const ReadRooms&) = delete;
    // After a failed load this deletes the rooms read so far. After a good one the vector has been
    // swapped out and there is nothing left to delete.
    ~ReadRooms()
    {
        for (CRoom* room : rooms)
            if (room != nullptr)
                g_SaveGameHooks.deleteRoom(room);
    }

    std::vector<CRoom*> rooms;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
};

bool ReadRoomTable(IBuffer* stream, int32_t currentRoom, ReadRooms* read, SavedError* error)
{
    int32_t count = 0;
    // Every slot takes at least its s32 flag.
    if (!Saved_ReadCount(stream, 4, INT32_MAX, "rooms", &count, error) ||
        !Saved_ReadInt32(stream, &read->lastInstanceId, error) || !Saved_ReadInt32(stream, &read->lastTileId, error))
        return false;
    // All slots start as null, so a return from the middle of the loop leaves the destructor only
    // null entries and finished rooms.
    read->rooms.assign(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        int32_t present = 0;
        if (!Saved_ReadInt32(stream, &present, error))
            return false;
        if (present == 0)
            continue;
        // The writer produces only 0 and 1, so another value means that the stream is damaged or
        // read out of step.
        if (present != 1)
            return error->Fail("room %d has the bad record flag %d", i, present);
        // Stored in the table at once, which makes the ReadRooms destructor responsible for it.
        // The hook is also told whether this is the room that was current at the save.
        read->rooms[static_cast<size_t>(i)] = g_SaveGameHooks.readRoom(stream, i == currentRoom, error);
        if (read->rooms[static_cast<size_t>(i)] == nullptr)
            return error->Fail("the record of room %d cannot be read", i);
    }
    return true;
}

SavedBlockPtr ReadBlock(SavedBlockPtr (*reader)(IBuffer*, SavedError*), IBuffer* stream, const char* what,
                        SavedError* error)
{
    SavedBlockPtr block = reader(stream, error);
    if (block == nullptr)
        error->Fail("the %s cannot be read", what);
    return block;
}

// Works in two phases: everything is read into local objects first, and the game is changed only
// when every read succeeded.
bool LoadStream(IBuffer* stream)
{
    SavedObjectSession session;
    s_lastTag = Buffer_ReadInt32(stream);
    if (s_lastTag != SAVE_GAME_TAG) {
        DebugConsole.Output("WARNING: Game load failed, the data is not a saved game (format tag %d)\n", s_lastTag);
        return false;
    }
    if (!SaveGameHooks_EngineInstalled()) {
        DebugConsole.Output("WARNING: Game load failed, the saved-game blocks are not set up\n");
        return false;
    }
    SavedError error;
    SavedRunValues values;
    ReadRooms rooms;
    SavedBlockPtr globals;
    SavedBlockPtr cameras;
    SavedBlockPtr input;
    bool read = ReadRunValues(stream, &values, &error);
    // Each step runs only while read is still true, because after a failure the stream position no
    // longer marks the start of the next block.
    read = read && (globals = ReadBlock(g_SaveGameHooks.readGlobals, stream, "global variables", &error));
    read = read && (cameras = ReadBlock(g_SaveGameHooks.readCameras, stream, "cameras", &error));
    read = read && ReadRoomTable(stream, values.currentRoom, &rooms, &error);
    read = read && (input = ReadBlock(g_SaveGameHooks.readInput, stream, "input state", &error));
    if (!read) {
        DebugConsole.Output("WARNING: Game load failed, %s\n", error.text.c_str());
        return false;
    }
    // From here on the running game is changed, and none of the remaining steps can refuse the
    // load.
    g_SaveGameHooks.setRunValues(values);
    globals->Commit();
    cameras->Commit();
    std::vector<CRoom*> table;
    // Takes the rooms away from the ReadRooms object, whose destructor would otherwise delete them
    // after replaceRooms has received them.
    table.swap(rooms.rooms);
    g_SaveGameHooks.replaceRooms(table, values.currentRoom, rooms.lastInstanceId, rooms.lastTileId);
    input->Commit();
    return true;
}

void WarnAlreadyQueued()
{
    DebugConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
}
} // namespace

bool Run_QueueGameLoad(const char* fileName)
{
    if (fileName == nullptr) {
        DebugConsole.Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    char path[SAVE_PATH_BYTES];
    LoadSave_ResolveGameFilePath(path, sizeof path, fileName);
    int32_t size = 0;
    // An empty path is not tried at all and ends in the same warning as a missing file.
    char* data = path[0] != '\0' ? LoadSave_ReadWholeFile(path, &size) : nullptr;
    if (data == nullptr) {
        DebugConsole.Output("WARNING: Game load failed, %s not found\n", path);
        return false;
    }
    const int32_t id = CreateBufferFromMemory(data, size, true, BUFFER_GROW, 1);
    // Tested only after the file was read, so the new buffer has to be deleted again here. The
    // load queued earlier stays in place.
    if (s_createdBufferId != -1) {
        WarnAlreadyQueued();
        DeleteIBuffer(id);
        return false;
    }
    s_queuedBufferId = id;
    s_createdBufferId = id;
    QueueDebugTag("Load game");
    return true;
}

bool Run_QueueGameLoadBuffer(int32_t bufferId)
{
    // Only the existence of the buffer is checked now; its content is judged when the load is
    // carried out.
    if (GetIBuffer(bufferId) == nullptr) {
        DebugConsole.Output("WARNING: No buffer available for %d\n", bufferId);
        return false;
    }
    // A buffer queued earlier by this function does not block the request: the later id takes its
    // place.
    if (s_createdBufferId != -1) {
        WarnAlreadyQueued();
        return false;
    }
    s_queuedBufferId = bufferId;
    QueueDebugTag("Load game");
    return true;
}

bool Run_SaveGame(const char* fileName)
{
    if (fileName == nullptr) {
        DebugConsole.Output("WARNING: Game save failed, null filename passed\n");
        return false;
    }
    // The complete stream exists in memory before the file is touched.
    IBuffer stream(SAVE_BUFFER_SIZE, BUFFER_GROW, 1);
    if (!WriteStream(&stream)) {
        DebugConsole.Output("WARNING: Game save failed, the game state cannot be saved\n");
        return false;
    }
    QueueDebugTag("Save game");
    if (!LoadSave_WriteSaveFile(fileName, stream.m_pData, static_cast<uint32_t>(stream.m_UsedSize))) {
        DebugConsole.Output("WARNING: Game save failed, %s cannot be written\n", fileName);
        return false;
    }
    return true;
}

bool Run_SaveGameBuffer(int32_t bufferId)
{
    IBuffer* target = GetIBuffer(bufferId);
    if (target == nullptr) {
        DebugConsole.Output("WARNING: No buffer available for %d\n", bufferId);
        return false;
    }
    // The stream is made apart and copied in only when whole. Starting it at the target position's
    // offset within the alignment keeps the padding of the typed writes where it would be.
    const int32_t start = target->m_Position < 0 ? 0 : target->m_Position;
    // The mask works for alignments that are powers of two. With position 10 and alignment 4 the
    // phase is 2: a 4-byte value is then padded from 2 to 4 in the stream, just as it would be
    // from 10 to 12 in the target.
    const int32_t phase = start & (target->m_Alignment - 1);
    IBuffer stream(SAVE_BUFFER_SIZE, BUFFER_GROW, target->m_Alignment);
    stream.Seek(0, phase);
    if (!WriteStream(&stream)) {
        DebugConsole.Output("WARNING: Game save failed, the game state cannot be saved\n");
        return false;
    }
    // The used size includes the skipped phase bytes, so a used size of 502 with phase 2 leaves
    // 500 bytes to copy.
    const int32_t length = stream.m_UsedSize - phase;
    // The sum is made in 64 bits so that it cannot overflow. A fixed buffer of 512 bytes with
    // start 100 and length 500 is refused, as 600 is more than 512; a growing buffer skips the
    // test.
    if (target->m_Kind != BUFFER_GROW && static_cast<int64_t>(start) + length > target->m_Size) {
        DebugConsole.Output("WARNING: Game save failed, buffer %d has no room for %d bytes\n", bufferId, length);
        return false;
    }
    // Differs from the old position only when that was negative and start became 0.
    target->m_Position = start;
    if (target->WriteBlock(stream.m_pData + phase, 1, length) != length) {
        DebugConsole.Output("WARNING: Game save failed, buffer %d has no room for %d bytes\n", bufferId, length);
        return false;
    }
    QueueDebugTag("Save game");
    return true;
}

bool Run_LoadQueuedGame()
{
    if (s_queuedBufferId == -1)
        return false;
    const int32_t id = s_queuedBufferId;
    // Cleared before the attempt, so a load that fails is not tried again on the next frame.
    s_queuedBufferId = -1;
    bool loaded = false;
    // The buffer is looked up again: a script may have deleted it since it was queued.
    IBuffer* stream = GetIBuffer(id);
    if (stream == nullptr) {
        DebugConsole.Output("WARNING: Game load failed, buffer %d no longer exists\n", id);
    } else {
        // Reading begins at the first byte, whatever position a script left the buffer at.
        stream->Seek(0, 0);
        loaded = LoadStream(stream);
    }
    // Deleted whether or not the load succeeded, and only after LoadStream has finished with it. A
    // script's own buffer is left alone.
    if (s_createdBufferId != -1) {
        DeleteIBuffer(s_createdBufferId);
        s_createdBufferId = -1;
    }
    return loaded;
}

int32_t Run_GetSaveGameTag()
{
    return s_lastTag;
}

void Run_ClearQueuedGameLoad()
{
    if (s_createdBufferId != -1)
        DeleteIBuffer(s_createdBufferId);
    s_createdBufferId = -1;
    s_queuedBufferId = -1;
}
