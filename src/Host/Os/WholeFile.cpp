#include "Host/Os/WholeFile.h"

#include "Host/Os/Files.h"
#include "Platform/FilePaths.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace host {
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a block read into memory is put on huge pages (where the system gives them).
constexpr size_t kHugeFile = 4 * kHugePage;

size_t PageBytes()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// A writable private block of at least bytes; its size in *mapped. Huge blocks start on a huge
// page boundary and end on one: one more huge page is mapped and the ends beyond the boundaries
// are given back. On virtual machines that keep the page tables in step by trapping, each first
// touch of a small page costs microseconds.
uint8_t* MapBlock(size_t bytes, size_t* mapped, bool huge)
{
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

// The blocks that map their files under a lease, as the lease-break handler finds them. Only the
// thread that read a file changes its entry, with the signal blocked; the handler runs on that
// thread too.
struct LeasedBlock {
    std::atomic<int> fd{-1};
    uint8_t* data = nullptr;
    size_t bytes = 0; // the file's pages in the block
};
constexpr int kLeasedBlocks = 8;
LeasedBlock s_leased[kLeasedBlocks];
struct sigaction s_previousHandler {};

void Complain(const char* text)
{
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Gives the block pages of its own, with the bytes it holds now, at the same address, and lets the
// lease go so that the writer waiting on it may go on.
void KeepBlock(LeasedBlock& block, int fd)
{
    void* copy = mmap(nullptr, block.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) {
        // Letting the lease go would let the writer change the running game's code under it.
        Complain("zorvane: the game file is being rewritten and there is no memory left to keep the loaded "
                 "game's copy of it; the game ends\n");
        _exit(1);
    }
    std::memcpy(copy, block.data, block.bytes);
    if (mremap(copy, block.bytes, block.bytes, MREMAP_MAYMOVE | MREMAP_FIXED, block.data) == MAP_FAILED) {
        Complain("zorvane: the game file is being rewritten and the loaded game's copy of it could not be "
                 "kept; the game ends\n");
        _exit(1);
    }
    block.fd.store(-1);
    fcntl(fd, F_SETLEASE, F_UNLCK);
}

// A lease is being broken: the blocks whose leases are going are kept. Signals of one kind
// merge while pending, so every leased block is asked, not only the one the signal names.
void OnLeaseBreak(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    bool ours = false;
    for (LeasedBlock& block : s_leased) {
        const int fd = block.fd.load();
        if (fd < 0)
            continue;
        ours = ours || (info != nullptr && info->si_fd == fd);
        if (fcntl(fd, F_GETLEASE) != F_RDLCK)
            KeepBlock(block, fd);
    }
    errno = savedErrno;
    if (ours)
        return;
    if ((s_previousHandler.sa_flags & SA_SIGINFO) != 0 && s_previousHandler.sa_sigaction != nullptr)
        s_previousHandler.sa_sigaction(signal, info, context);
    else if (s_previousHandler.sa_handler != SIG_DFL && s_previousHandler.sa_handler != SIG_IGN &&
             s_previousHandler.sa_handler != nullptr)
        s_previousHandler.sa_handler(signal);
}

void InstallLeaseBreakHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGIO, &action, &s_previousHandler);
    });
}

// Holds off the lease-break signal on this thread while the table of leased blocks changes.
class LeaseSignalBlocked {
public:
    LeaseSignalBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGIO);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~LeaseSignalBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    LeaseSignalBlocked(const LeaseSignalBlocked&) = delete;
    LeaseSignalBlocked& operator=(const LeaseSignalBlocked&) = delete;

private:
    sigset_t saved_{};
};

// Maps the open file privately under a read lease, with a NUL byte after it; false (and nothing
// held) when the system gives no lease or no mapping.
bool MapUnderLease(int fd, WholeFile& file)
{
    InstallLeaseBreakHandler();
    LeaseSignalBlocked blocked;
    LeasedBlock* slot = nullptr;
    for (LeasedBlock& block : s_leased)
        if (slot == nullptr && block.fd.load() < 0 && block.data == nullptr)
            slot = &block;
    f_owner_ex owner{F_OWNER_TID, gettid()};
    if (slot == nullptr || fcntl(fd, F_SETOWN_EX, &owner) != 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        return false;
    // The size is taken under the lease: nobody may change it now without the handler hearing.
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size <= 0 || info.st_size > kLargestWholeFile) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    const auto size = size_t(info.st_size);
    const size_t page = PageBytes();
    const size_t fileBytes = (size + page - 1) / page * page;
    // One page more than the file's: the byte after a file that ends on a page boundary is there.
    // A large file starts on a huge page boundary, so that the parts given copies of their own
    // may be huge pages.
    size_t mapped = 0;
    uint8_t* const block = MapBlock(fileBytes + page, &mapped, fileBytes + page >= kHugeFile);
    if (block == nullptr) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    if (mmap(block, fileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        munmap(block, mapped);
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    slot->data = block;
    slot->bytes = fileBytes;
    slot->fd.store(fd);
    file.data = block;
    file.size = size;
    file.mapped = mapped;
    file.leased = fd;
    return true;
}

// Gives the pages in [from, to) their own writable copies in one call.
void PopulateWrites(uintptr_t from, uintptr_t to)
{
#ifdef MADV_POPULATE_WRITE
    if (from < to)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

// Where bytes (whole huge pages) lie in a block that maps its file, puts a copy of them on memory of
// the block's own, on huge pages where the system gives them, at the same address: one copy instead
// of a fault, a fresh page and a copy for each small page. False, with nothing changed, where the
// bytes are not mapped from a file or no memory is left.
bool CopyOntoHugePages(uint8_t* at, size_t bytes)
{
    LeaseSignalBlocked blocked;
    bool mapsFile = false;
    for (const LeasedBlock& block : s_leased)
        mapsFile = mapsFile || (block.fd.load() >= 0 && at >= block.data && at + bytes <= block.data + block.bytes);
    size_t mapped = 0;
    uint8_t* const copy = mapsFile ? MapBlock(bytes, &mapped, true) : nullptr;
    if (copy == nullptr)
        return false;
#ifdef MADV_POPULATE_READ
    madvise(at, bytes, MADV_POPULATE_READ); // the file's pages are mapped for the copy in one call
#endif
    std::memcpy(copy, at, bytes);
    if (mremap(copy, mapped, mapped, MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED) {
        munmap(copy, mapped);
        return false;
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
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > kLargestWholeFile) {
        close(fd);
        return file;
    }
    if (info.st_size > 0 && MapUnderLease(fd, file))
        return file;
    const auto size = size_t(info.st_size);
    size_t mapped = 0;
    uint8_t* const bytes = MapBlock(size + 1, &mapped, size + 1 >= kHugeFile);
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
    if (file.leased >= 0) {
        LeaseSignalBlocked blocked;
        for (LeasedBlock& block : s_leased)
            if (block.data == file.data) {
                block.fd.store(-1);
                block.data = nullptr;
                block.bytes = 0;
            }
    }
    if (file.data != nullptr)
        munmap(file.data, file.mapped);
    if (file.leased >= 0)
        close(file.leased); // the lease goes with the last descriptor of the open file
    file = {};
}

void PrepareWrites(uint8_t* start, size_t length)
{
    const size_t page = PageBytes();
    const auto address = reinterpret_cast<uintptr_t>(start);
    uintptr_t from = (address + page - 1) & ~(page - 1);
    uintptr_t to = (address + length) & ~(page - 1);
    if (start == nullptr || from >= to)
        return;
    // The huge pages inside the part of a mapped file take a copy of its bytes in one go.
    const uintptr_t hugeFrom = (from + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t hugeTo = to & ~(kHugePage - 1);
    if (hugeFrom < hugeTo && CopyOntoHugePages(reinterpret_cast<uint8_t*>(hugeFrom), hugeTo - hugeFrom)) {
        PopulateWrites(from, hugeFrom);
        from = hugeTo;
    }
    PopulateWrites(from, to);
}
} // namespace host
