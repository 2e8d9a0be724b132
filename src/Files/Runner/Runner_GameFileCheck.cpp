/*
 * Two checks around the reading of the game file, each returning the end of a sentence that
 * RunnerLoadGame puts after the path, or an empty string to let the load go on. The path is
 * examined before anything is read, the header once the bytes are in memory. The first reason
 * found wins, and no state is kept between calls.
 */
#include "Files/Runner/Runner_GameFileCheck.h"

#include "Host/Os/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::string GameFile_OpenProblem(const char* path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested ahead of the error code, which may be set for a missing path too.
    if (status.type() == std::filesystem::file_type::not_found)
        return "it does not exist";
    if (error)
        return error.message();
    if (std::filesystem::is_directory(status)) {
        const std::filesystem::path inside = std::filesystem::path(path) / "data.win";
        if (std::filesystem::is_regular_file(inside, error))
            return "it is a folder, not a file (to play the game in it: -game " + inside.string() + ")";
        return "it is a folder, not a file";
    }
    // Checked before the open, which would wait on a pipe for a writer.
    if (!std::filesystem::is_regular_file(status))
        return "it is not a regular file (a device, a pipe or a socket)";
    // A failed size query is passed over here; the open below still has its say.
    if (const uintmax_t size = std::filesystem::file_size(path, error);
        !error && size > uintmax_t(host::kLargestWholeFile))
        return "it holds " + std::to_string(size) + " bytes, more than a game file may (" +
               std::to_string(host::kLargestWholeFile) + ")";
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return std::string("it cannot be read (") + std::strerror(errno) + ")";
    std::fclose(file);
    return {};
}

std::string GameFile_ContainerProblem(const uint8_t* data, uint32_t size)
{
    if (size == 0)
        return "it is empty";
    if (size < 8)
        return "it holds " + std::to_string(size) + " bytes, too few for a \"FORM\" header";
    // The loader takes any four bytes in front as long as the length word matches the file.
    uint32_t length = 0;
    std::memcpy(&length, data + 4, sizeof length);
    // Cannot wrap, since sizes under 8 have returned: a 1000-byte file must announce 992.
    if (length == size - 8)
        return {};
    if (std::memcmp(data, "FORM", 4) != 0 && std::memcmp(data, "MROF", 4) != 0)
        return "it is not a \"FORM\" container";
    // Widened to 64 bits because a length near the 32-bit limit would wrap when 8 is added.
    return "its header announces " + std::to_string(uint64_t{length} + 8) + " bytes but the file holds " +
           std::to_string(size) + " (truncated or damaged)";
}
