// Feeds arbitrary bytes to the saved-game readers: saved values one after another, an object's
// variable list, the whole queued load (run values, globals, cameras, rooms, input) with test room
// records and again with the room table's own records and commit over a running room, and the
// high-score file. Whatever they read is freed at once, so the collector is never needed.

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Run/Run_Save.h"
#include "Files/IO/IO_HighScore.h"
#include "Fuzz_Input.h"
#include "Save_hooks.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    if (size > (1u << 24))
        return 0;
    const auto length = static_cast<int32_t>(size);

    std::vector<uint8_t> bytes(data, data + size);
    {
        IBuffer buffer(bytes.data(), length, BUFFER_FIXED, 1, false);
        for (int32_t i = 0; i < 64; ++i) {
            RValue value{};
            value.kind = KIND_UNDEFINED;
            const bool read = RValue_Read(&value, &buffer);
            RValue_FreeRead(&value);
            if (!read)
                break;
        }
    }
    {
        IBuffer buffer(bytes.data(), length, BUFFER_FIXED, 1, false);
        KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        SavedError error;
        SavedVariables_Read(object, &buffer, &error);
        savefuzz::FreeObject(object);
    }

    savefuzz::InstallEngineBlocks();
    savefuzz::Install();
    const int32_t id = CreateBuffer(length, BUFFER_GROW, 1);
    if (length > 0)
        std::memcpy(GetIBuffer(id)->m_pData, data, size);
    Run_QueueGameLoadBuffer(id);
    Run_LoadQueuedGame();

    savefuzz::InstallRoomGame();
    savefuzz::StartRoomGame();
    Run_QueueGameLoadBuffer(id);
    Run_LoadQueuedGame();
    savefuzz::ClearRoomGame();
    DeleteIBuffer(id);

    HighScore_LoadBytes(data, size);
    return 0;
}
