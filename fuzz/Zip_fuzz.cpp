// Feeds arbitrary bytes as a zip archive to the extraction zip_unzip runs, into a folder of the
// save area that is emptied after each input. Entries that would leave the folder must be
// refused, damaged ones skipped, and nothing may be written outside the folder or past the limit.

#include "Files/Support/LoadSave_Unzip.h"
#include "Fuzz_Input.h"
#include "Fuzz_SaveArea.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Everything below the folder, the folder's own entries first.
std::vector<fs::path> EntriesBelow(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        entries.push_back(it->path());
    return entries;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QuietStdout();
    const fs::path& area = FuzzSaveArea("zv_zip");
    // Archives that unpack to more than this stop there, so one input never fills the disk.
    g_UnzipLimitBytes = 4u << 20;
    const fs::path archive = area / "input.zip";
    const fs::path destination = area / "out";
    FuzzWriteFile(archive, data, size);
    std::vector<char> names(4 * 64);
    const int32_t extracted = Command_Unzip(archive.c_str(), destination.c_str(), 4, 64, names.data());
    if (extracted < 0)
        __builtin_trap();
    // Only the archive and the folder's contents may be there, in the save area or beside it.
    for (const fs::path& entry : EntriesBelow(area.parent_path())) {
        const std::string text = entry.string();
        if (entry != area && entry != archive && entry != destination &&
            text.rfind(destination.string() + "/", 0) != 0)
            __builtin_trap();
        if (fs::is_symlink(entry))
            __builtin_trap();
    }
    std::error_code error;
    fs::remove_all(destination, error);
    return 0;
}
