#pragma once
// A save area of the fuzz target's own: the folder "save" in a new folder below the temporary
// directory, made and set as the save directory on first use, so that the files a target writes
// and reads are its alone, and whatever lands beside the save area shows.

#include "Files/Support/LoadSave.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The save area's path; prefix names the folder (a random part follows it).
inline const std::filesystem::path& FuzzSaveArea(const char* prefix)
{
    static const std::filesystem::path area = [prefix] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        const std::filesystem::path path = std::filesystem::path(mkdtemp(pattern.data())) / "save";
        std::filesystem::create_directory(path);
        LoadSave_SetSaveDirectory(path.c_str());
        return path;
    }();
    return area;
}
