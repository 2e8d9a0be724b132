#pragma once
// The seed writers' command line, their one argument the directory, their one file operation: the
// bytes as the file <directory>/<name>, and their exit status.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The directory the writer was given; empty, with the usage on standard error, when it was given
// none or more.
inline std::string SeedDirectoryArgument(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return {};
    }
    return argv[1];
}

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

// The writer's exit status: 0 when every seed was written, else 1 with the directory named on
// standard error.
inline int SeedsWrittenStatus(bool written, const std::string& directory)
{
    if (!written)
        std::fprintf(stderr, "cannot write the seeds into %s\n", directory.c_str());
    return written ? 0 : 1;
}
