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
constexpr size_t kHugePage = size_t{2} << 20;
// From this size on the block is put on huge pages (where the system gives them).
constexpr size_t kHugeFile = 4 * kHugePage;

// A writable private block of at least bytes; its size in *mapped. Large blocks start on a huge
// page boundary and end on one: one more huge page is mapped and the ends beyond the boundaries
// are given back.
uint8_t* MapBlock(size_t bytes, size_t* mapped)
{
    const bool huge = bytes >= kHugeFile;
    *mapped = huge ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
    void* block =
        mmap(nullptr, *mapped + (huge ? kHugePage : 0), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<uint8_t*>(block);
    if (!huge)
        return start;
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned != start)
        munmap(start, size_t(aligned - start));
    if (const size_t tail = kHugePage - size_t(aligned - start); tail != 0)
        munmap(aligned + *mapped, tail);
    madvise(aligned, *mapped, MADV_HUGEPAGE);
    return aligned;
}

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
    size_t mapped = 0;
    uint8_t* const bytes = MapBlock(size + 1, &mapped);
    if (bytes == nullptr) {
        close(fd);
        return file;
    }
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

FileStamp StampOfFile(const char* path)
{
    struct stat info {};
    if (path == nullptr || stat(NativePath(path).c_str(), &info) != 0)
        return {};
    return {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void FreeWholeFile(WholeFile& file)
{
    if (file.data != nullptr)
        munmap(file.data, file.mapped);
    file = {};
}
} // namespace host
