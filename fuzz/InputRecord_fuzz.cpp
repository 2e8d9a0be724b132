// Arbitrary bytes as a saved input recording: the load checks the header, and playback of what
// loads reads frame records until the data ends, never past it.

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Record.h"
#include "Files/Run/Run_Events.h"
#include "Files/Support/LoadSave.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::filesystem::path save = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv_record_fuzz_XXXXXX").string();
        const std::filesystem::path directory = mkdtemp(pattern.data());
        LoadSave_SetSaveDirectory(directory.c_str());
        return directory;
    }();
    std::ofstream(save / "input.rec", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (InputRecorder_Load("input.rec")) {
        InputRecorder_StartPlayback();
        for (int32_t frame = 0; frame < 64 && InputRecorder_IsPlaying(); ++frame)
            IO_Update();
    }
    InputRecorder_Reset();
    Run_ClearQueuedCalls();
    return 0;
}
