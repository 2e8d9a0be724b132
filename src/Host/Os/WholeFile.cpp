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
constexpr size_t kLargestFile = INT32_MAX - 1; // sizes travel as 32-bit counts
constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a copied block is put on huge pages (where the system gives them).
constexpr size_t kHugeFile = 4 * kHugePage;
// A stream of unknown size is read in steps of this many bytes at least.
constexpr size_t kStreamStep = size_t{1} << 20;

size_t PageSize()
{
    static const auto page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

size_t RoundUp(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

// A writable private block of at least bytes; its size in *mapped. Large blocks start on a huge
// page boundary and end on one: one more huge page is mapped and the ends beyond the boundaries
// are given back.
uint8_t* MapBlock(size_t bytes, size_t* mapped)
{
    const bool huge = bytes >= kHugeFile;
    *mapped = huge ? RoundUp(bytes, kHugePage) : RoundUp(bytes, PageSize());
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

// Reads until size bytes are in or the end comes first; the bytes read.
size_t ReadUpTo(int fd, uint8_t* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

// The file's pages mapped private over the front of a block one byte longer: the system fills the
// last page past the file's end with zeros, and when the file ends on a page boundary the block's
// own last page holds the NUL byte.
WholeFile MapFile(int fd, size_t size)
{
    WholeFile file;
    const size_t mapped = RoundUp(size + 1, PageSize());
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return file;
    if (size > 0 && mmap(block, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        munmap(block, mapped);
        return file;
    }
    file.data = static_cast<uint8_t*>(block);
    file.size = size;
    file.mapped = mapped;
    file.fromFile = size > 0;
    return file;
}

// A file of known size read into a block of its own.
WholeFile CopyFile(int fd, size_t size)
{
    WholeFile file;
    size_t mapped = 0;
    uint8_t* const bytes = MapBlock(size + 1, &mapped);
    if (bytes == nullptr)
        return file;
    if (ReadUpTo(fd, bytes, size) != size) {
        munmap(bytes, mapped);
        return file;
    }
    bytes[size] = 0;
    file.data = bytes;
    file.size = size;
    file.mapped = mapped;
    return file;
}

// A stream whose size shows only at its end (a pipe), read into a block that grows as it fills.
WholeFile CopyStream(int fd)
{
    WholeFile file;
    size_t mapped = 0;
    uint8_t* bytes = MapBlock(kStreamStep, &mapped);
    size_t size = 0;
    while (bytes != nullptr) {
        const size_t got = ReadUpTo(fd, bytes + size, mapped - 1 - size);
        size += got;
        if (size < mapped - 1)
            break; // the stream ended
        if (mapped > kLargestFile) {
            munmap(bytes, mapped);
            return file;
        }
        void* grown = mremap(bytes, mapped, mapped * 2, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) {
            munmap(bytes, mapped);
            return file;
        }
        bytes = static_cast<uint8_t*>(grown);
        mapped *= 2;
    }
    if (bytes == nullptr || size > kLargestFile) {
        if (bytes != nullptr)
            munmap(bytes, mapped);
        return file;
    }
    bytes[size] = 0;
    file.data = bytes;
    file.size = size;
    file.mapped = mapped;
    return file;
}
} // namespace

WholeFile ReadWholeFile(const char* path)
{
    const int fd = path != nullptr ? open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return {};
    struct stat info {};
    WholeFile file;
    if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (!S_ISREG(info.st_mode)) {
            file = CopyStream(fd);
        } else if (info.st_size >= 0 && size_t(info.st_size) <= kLargestFile) {
            const auto size = size_t(info.st_size);
            file = MapFile(fd, size);
            if (file.data == nullptr)
                file = CopyFile(fd, size);
        }
    }
    // The mapping keeps the file's pages without the descriptor.
    close(fd);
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
