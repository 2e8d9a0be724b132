#include "Files/Run/Run_SaveHooks.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Saved.h"

namespace {
// Input records are 44 bytes: two s16 fields and ten s32 fields; the table has 128 of them.
constexpr int32_t INPUT_TAG = 852;
constexpr int32_t INPUT_RECORD_LIMIT = 128;
// A camera record: id, six 16-value matrices, nine reals, target, three scripts, two flags.
constexpr int32_t CAMERA_RECORD_FIELDS = 1 + 6 * 16 + 9 + 1 + 3 + 2;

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

} // namespace

// stand-in: the cameras and the input state are written empty and read past until they are built.
SaveGameHooks g_SaveGameHooks = {
    nullptr, nullptr, nullptr, nullptr, StandInWriteCameras, StandInReadCameras, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, StandInWriteInput,   StandInReadInput};

bool SaveGameHooks_EngineInstalled()
{
    const SaveGameHooks& hooks = g_SaveGameHooks;
    return hooks.getRunValues != nullptr && hooks.setRunValues != nullptr && hooks.writeGlobals != nullptr &&
           hooks.readGlobals != nullptr && hooks.roomSlotCount != nullptr && hooks.roomRecord != nullptr &&
           hooks.getLastIds != nullptr && hooks.writeRoom != nullptr && hooks.readRoom != nullptr &&
           hooks.deleteRoom != nullptr && hooks.replaceRooms != nullptr;
}
