// Writes a seed corpus for input_record_fuzz with the engine's own recorder: sessions of keys, the
// first mouse, every mouse and no device at all, each played frame by frame through the input
// update and saved compressed as a recording: input_record_fuzz_seeds <directory>.

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Record.h"
#include "Files/Support/LoadSave.h"
#include "Platform/Random.h"
#include "Seed_File.h"
#include "support/InputSession.h"

#include <filesystem>
#include <string>

namespace {
// A recording of frames frames of the devices of flags, saved as name in the save area.
bool Record(const std::string& directory, const char* name, int32_t flags, int32_t frames)
{
    IO_Clear();
    Random_SetSeed(static_cast<uint32_t>(flags + frames));
    InputRecorder_StartRecording(flags);
    for (int32_t f = 0; f < frames; ++f) {
        PressSessionFrame(f);
        IO_Update();
    }
    InputRecorder_Save(name);
    InputRecorder_Reset();
    return std::filesystem::exists(std::filesystem::path(directory) / name);
}
} // namespace

int main(int argc, char** argv)
{
    const std::string directory = SeedDirectoryArgument(argc, argv);
    if (directory.empty())
        return 2;
    LoadSave_SetSaveDirectory(directory.c_str());
    bool ok = Record(directory, "keys_and_mouse", INPUT_RECORD_MOUSE0 | INPUT_RECORD_KEYBOARD, 4);
    ok = Record(directory, "keys", INPUT_RECORD_KEYBOARD, 2) && ok;
    ok = Record(directory, "every_mouse", INPUT_RECORD_MICE, 3) && ok;
    ok = Record(directory, "no_device", 0, 1) && ok;
    return SeedsWrittenStatus(ok, directory);
}
