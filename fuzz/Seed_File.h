#pragma once
// The seed writers' one file operation: the bytes as the file <directory>/<name>.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// False when the file cannot be made or not all of it is written.
inline bool SaveSeed(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = directory + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
