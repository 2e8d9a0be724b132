#include "Host/Os/WholeFile.h"

#include "Host/Os/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace host {
namespace {
constexpr off_t kLargestFile = INT32_MAX - 1; // sizes travel as 32-bit counts

bool ReadAll(int fd, uint8_t* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}
} // namespace

WholeFile ReadWholeFile(const char* path)
{
    WholeFile file;
    const int fd = path != nullptr ? open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return file;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > kLargestFile) {
        close(fd);
        return file;
    }
    const auto size = size_t(info.st_size);
    const size_t mapped = size + 1;
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        close(fd);
        return file;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    const bool whole = ReadAll(fd, bytes, size);
    close(fd);
    if (!whole) {
        munmap(bytes, mapped);
        return file;
    }
    bytes[size] = 0;
    file.data = bytes;
    file.size = size;
    file.mapped = mapped;
    return file;
}

void FreeWholeFile(WholeFile& file)
{
    if (file.data != nullptr)
        munmap(file.data, file.mapped);
    file = {};
}
} // namespace host
