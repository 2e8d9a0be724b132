#include "Files/Run/Run_SaveHooks.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Saved.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_General.h"

namespace {
// Input records are 44 bytes: two s16 fields and ten s32 fields; the table has 128 of them.
constexpr int32_t INPUT_TAG = 852;
constexpr int32_t INPUT_RECORD_LIMIT = 128;
// A camera record: id, six 16-value matrices, nine reals, target, three scripts, two flags.
constexpr int32_t CAMERA_RECORD_FIELDS = 1 + 6 * 16 + 9 + 1 + 3 + 2;

SavedRunValues s_runValues;
int32_t s_lastTileId = 0;

class EmptyBlock : public SavedBlock {
public:
    void Commit() override {}
};

bool SkipInt32s(IBuffer* stream, int64_t count, SavedError* error)
{
    int32_t ignored = 0;
    for (int64_t i = 0; i < count; ++i)
        if (!Saved_ReadInt32(stream, &ignored, error))
            return false;
    return true;
}

void StandInGetRunValues(SavedRunValues* values)
{
    *values = s_runValues;
    values->pendingRoom = Run_PendingRoom;
    values->gameId = static_cast<int32_t>(g_GeneralSettings.gameId);
}

void StandInSetRunValues(const SavedRunValues& values)
{
    s_runValues = values;
    Run_PendingRoom = values.pendingRoom;
    g_GeneralSettings.gameId = static_cast<uint32_t>(values.gameId);
}

bool StandInWriteGlobals(IBuffer* stream)
{
    return stream->WriteNumber(BUFFER_S32, 0) == 0 && stream->WriteNumber(BUFFER_S32, 0) == 0;
}

SavedBlockPtr StandInReadGlobals(IBuffer* stream, SavedError* error)
{
    int32_t count = 0;
    if (!Saved_ReadInt32(stream, &count, error))
        return nullptr;
    if (count != 0) {
        error->Fail("Save game format has changed");
        return nullptr;
    }
    int32_t declared = 0;
    if (!Saved_ReadCount(stream, 4, INT32_MAX, "declared globals", &declared, error) ||
        !SkipInt32s(stream, declared, error))
        return nullptr;
    return std::make_unique<EmptyBlock>();
}

bool StandInWriteCameras(IBuffer* stream)
{
    return stream->WriteNumber(BUFFER_S32, 0) == 0;
}

SavedBlockPtr StandInReadCameras(IBuffer* stream, SavedError* error)
{
    int32_t capacity = 0;
    if (!Saved_ReadCount(stream, 4, INT32_MAX, "camera slots", &capacity, error))
        return nullptr;
    for (int32_t i = 0; i < capacity; ++i) {
        int32_t present = 0;
        if (!Saved_ReadInt32(stream, &present, error) ||
            (present != 0 && !SkipInt32s(stream, CAMERA_RECORD_FIELDS, error)))
            return nullptr;
    }
    return std::make_unique<EmptyBlock>();
}

int32_t StandInRoomSlotCount()
{
    return 0;
}

CRoom* StandInRoomRecord(int32_t)
{
    return nullptr;
}

void StandInGetLastIds(int32_t* lastInstanceId, int32_t* lastTileId)
{
    // The id counter has no getter of its own: take the next id and give it back.
    const int32_t last = Room_NewInstanceId() - 1;
    Room_SetLastInstanceId(last);
    *lastInstanceId = last;
    *lastTileId = s_lastTileId;
}

bool StandInWriteRoom(CRoom*, IBuffer*)
{
    return false;
}

CRoom* StandInReadRoom(IBuffer*, bool, SavedError* error)
{
    error->Fail("room records cannot be read by this build");
    return nullptr;
}

void StandInDeleteRoom(CRoom* room)
{
    delete room;
}

void StandInReplaceRooms(std::vector<CRoom*>& rooms, int32_t, int32_t lastInstanceId, int32_t lastTileId)
{
    for (CRoom* room : rooms)
        delete room;
    rooms.clear();
    Room_SetLastInstanceId(lastInstanceId);
    s_lastTileId = lastTileId;
}

bool StandInWriteInput(IBuffer* stream)
{
    return stream->WriteNumber(BUFFER_S32, INPUT_TAG) == 0 && stream->WriteNumber(BUFFER_S32, 0) == 0;
}

SavedBlockPtr StandInReadInput(IBuffer* stream, SavedError* error)
{
    int32_t tag = 0;
    if (!Saved_ReadInt32(stream, &tag, error))
        return nullptr;
    if (tag != INPUT_TAG) {
        error->Fail("the input state block has the tag %d instead of %d", tag, INPUT_TAG);
        return nullptr;
    }
    int32_t count = 0;
    if (!Saved_ReadCount(stream, 44, INPUT_RECORD_LIMIT, "input records", &count, error))
        return nullptr;
    // Two s16 fields take the place of one s32 when they are skipped.
    if (!SkipInt32s(stream, int64_t{count} * 11, error))
        return nullptr;
    return std::make_unique<EmptyBlock>();
}

SaveGameHooks StandInHooks()
{
    return {StandInGetRunValues, StandInSetRunValues,  StandInWriteGlobals, StandInReadGlobals, StandInWriteCameras,
            StandInReadCameras,  StandInRoomSlotCount, StandInRoomRecord,   StandInGetLastIds,  StandInWriteRoom,
            StandInReadRoom,     StandInDeleteRoom,    StandInReplaceRooms, StandInWriteInput,  StandInReadInput};
}
} // namespace

SaveGameHooks g_SaveGameHooks = StandInHooks();

void SaveGameHooks_Reset()
{
    s_runValues = SavedRunValues();
    s_lastTileId = 0;
    g_SaveGameHooks = StandInHooks();
}

bool SaveGameHooks_EngineInstalled()
{
    const SaveGameHooks standIn = StandInHooks();
    const SaveGameHooks& hooks = g_SaveGameHooks;
    return hooks.getRunValues != standIn.getRunValues && hooks.setRunValues != standIn.setRunValues &&
           hooks.writeGlobals != standIn.writeGlobals && hooks.readGlobals != standIn.readGlobals &&
           hooks.roomSlotCount != standIn.roomSlotCount && hooks.roomRecord != standIn.roomRecord &&
           hooks.getLastIds != standIn.getLastIds && hooks.writeRoom != standIn.writeRoom &&
           hooks.readRoom != standIn.readRoom && hooks.deleteRoom != standIn.deleteRoom &&
           hooks.replaceRooms != standIn.replaceRooms;
}
