#pragma once
// A save area of the fuzz target's own: the folder "save" in a new folder below the temporary
// directory, made and set as the save directory on first use, so that the files a target writes
// and reads are its alone, and whatever lands beside the save area shows; and the input written as
// a file there.

#include "Files/Support/LoadSave.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The save area's path; prefix names the folder (a random part follows it).
inline const std::filesystem::path& FuzzSaveArea(const char* prefix)
{
    static const std::filesystem::path area = [prefix] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort(); // no place of its own: the target cannot run
        const std::filesystem::path path = std::filesystem::path(made) / "save";
        std::filesystem::create_directory(path);
        LoadSave_SetSaveDirectory(path.c_str());
        return path;
    }();
    return area;
}

// The bytes as the file at path, replacing what it held.
inline void FuzzWriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
