// Arbitrary bytes as a saved input recording: the load checks the header, and playback of what
// loads reads frame records until the data ends, never past it.

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Record.h"
#include "Files/Run/Run_Events.h"
#include "Fuzz_SaveArea.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FuzzWriteFile(FuzzSaveArea("zv_record_fuzz") / "input.rec", data, size);
    if (InputRecorder_Load("input.rec")) {
        InputRecorder_StartPlayback();
        for (int32_t frame = 0; frame < 64 && InputRecorder_IsPlaying(); ++frame)
            IO_Update();
    }
    InputRecorder_Reset();
    Run_ClearQueuedCalls();
    return 0;
}
