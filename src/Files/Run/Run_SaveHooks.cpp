/*
 * Holds the table of functions through which the save code reaches the game state. It starts with
 * only the two camera entries set, and the others stay null until they are installed. WriteStream
 * and LoadStream ask SaveGameHooks_EngineInstalled before they use the table.
 */
#include "Files/Run/Run_SaveHooks.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Saved.h"

namespace {
// A camera record: id, six 16-value matrices, nine reals, target, three scripts, two flags.
constexpr int32_t CAMERA_RECORD_FIELDS = 1 + 6 * 16 + 9 + 1 + 3 + 2;

// Gives the reader a block to return on success, since a null block means failure.
class EmptyBlock : public SavedBlock {
public:
    void Commit() override {}
};

// Reads value by value, so a stream that ends early is reported as an error. A camera record is
// 112 values, or 448 bytes.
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

// stand-in: the cameras are written empty and read past until they are built.
constexpr SaveGameHooks StandInHooks()
{
    SaveGameHooks hooks{};
    hooks.writeCameras = StandInWriteCameras;
    hooks.readCameras = StandInReadCameras;
    return hooks;
}
} // namespace

// Being constinit, the table is filled before any dynamic initialisation runs, so hooks installed
// during start-up are not overwritten.
constinit SaveGameHooks g_SaveGameHooks = StandInHooks();

// The camera entries are not tested because they are set from the start.
bool SaveGameHooks_EngineInstalled()
{
    const SaveGameHooks& hooks = g_SaveGameHooks;
    return hooks.getRunValues != nullptr && hooks.setRunValues != nullptr && hooks.writeGlobals != nullptr &&
           hooks.readGlobals != nullptr && hooks.roomSlotCount != nullptr && hooks.roomRecord != nullptr &&
           hooks.getLastIds != nullptr && hooks.writeRoom != nullptr && hooks.readRoom != nullptr &&
           hooks.deleteRoom != nullptr && hooks.replaceRooms != nullptr && hooks.writeInput != nullptr &&
           hooks.readInput != nullptr;
}
