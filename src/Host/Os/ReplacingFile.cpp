#include "Host/Os/ReplacingFile.h"

#include "Host/Os/FileLinks.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string_view>
#include <unistd.h>

namespace {
// A temporary file is named "<target>.zv<process id>-<count>.tmp": unique among the writers of one
// process and of processes side by side, and telling whose it is once that process has ended.
constexpr std::string_view kMarker = ".zv";
constexpr std::string_view kSuffix = ".tmp";

std::atomic<uint64_t> s_temporaries{0};

std::string TemporaryNameOf(const std::string& target)
{
    return target + std::string(kMarker) + std::to_string(getpid()) + "-" + std::to_string(++s_temporaries) +
           std::string(kSuffix);
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process that made the temporary file of that name; 0 when the name is not one.
pid_t OwnerOf(std::string_view name)
{
    if (!name.ends_with(kSuffix))
        return 0;
    name.remove_suffix(kSuffix.size());
    const size_t dash = name.rfind('-');
    const size_t marker = name.rfind(kMarker, dash);
    if (dash == std::string_view::npos || marker == std::string_view::npos || marker == 0 ||
        !AllDigits(name.substr(dash + 1)))
        return 0;
    const std::string_view digits = name.substr(marker + kMarker.size(), dash - marker - kMarker.size());
    pid_t pid = 0;
    if (!AllDigits(digits) || std::from_chars(digits.data(), digits.data() + digits.size(), pid).ec != std::errc())
        return 0;
    return pid;
}

int RemoveIfAbandoned(const char* path, const struct stat*, int type, struct FTW* place)
{
    const pid_t owner = type == FTW_F ? OwnerOf(path + place->base) : 0;
    if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH)
        unlink(path);
    return 0;
}

// The rename itself is made lasting by syncing the folder that holds the name.
void SyncFolderOf(const std::string& path)
{
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
} // namespace

host::ReplacingFile::~ReplacingFile()
{
    Discard();
}

bool host::ReplacingFile::Open(const std::string& target)
{
    Discard();
    m_failure.clear();
    m_target = target;
    m_temporary = TemporaryNameOf(target);
    m_file = CreateAnew(m_temporary.c_str());
    if (m_file == nullptr) {
        Fail();
        m_temporary.clear();
        return false;
    }
    return true;
}

bool host::ReplacingFile::Commit()
{
    if (m_file == nullptr) {
        m_failure = "nothing was opened";
        return false;
    }
    FILE* file = m_file;
    m_file = nullptr;
    // A write that failed earlier left the stream's error flag and errno.
    bool done = std::fflush(file) == 0 && std::ferror(file) == 0;
    if (!done)
        Fail();
    else if (fsync(fileno(file)) != 0) {
        done = false;
        Fail();
    }
    if (std::fclose(file) != 0 && done) {
        done = false;
        Fail();
    }
    if (done && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        done = false;
        Fail();
    }
    if (!done) {
        Discard();
        return false;
    }
    m_temporary.clear();
    SyncFolderOf(m_target);
    return true;
}

void host::ReplacingFile::Fail()
{
    m_failure = std::strerror(errno);
}

void host::ReplacingFile::Discard()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_temporary.clear();
}

void host::RemoveAbandonedTemporaries(const std::string& folder)
{
    if (!folder.empty())
        nftw(folder.c_str(), RemoveIfAbandoned, 16, FTW_PHYS);
}

void host::LetFileSizeLimitFailWrites()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
