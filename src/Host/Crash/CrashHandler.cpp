#include "Host/Crash/CrashHandler.h"

#include "Platform/DecimalText.h"
#include "Platform/Sanitizer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Everything reached from the signal handler uses only async-signal-safe calls (write, open, read,
// mkdir, getrandom, _exit) on fixed buffers; the settings it reads are prepared beforehand.
namespace host {
namespace {
constexpr size_t kPathBytes = 4096;
constexpr size_t kScriptBytes = 16384;
constexpr size_t kAlternateStackBytes = 256 * 1024;
constexpr int kBacktraceFrames = 64;
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

alignas(16) char s_alternateStack[kAlternateStackBytes];
char s_dumpDirectory[kPathBytes];
bool s_fullDumps = false;
// The save directory is swapped between two buffers, so a crash while it changes reads a whole one.
char s_saveDirectories[2][kPathBytes];
std::atomic<int> s_saveDirectoryIndex{-1};
std::atomic<CrashScriptReporter> s_scriptReporter{nullptr};
std::atomic<bool> s_handling{false};
char s_scriptText[kScriptBytes];

// A line built in a fixed buffer; what does not fit is cut.
class Text {
public:
    Text& Add(const char* text)
    {
        while (text != nullptr && *text != '\0' && length_ + 1 < sizeof buffer_)
            buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
        return *this;
    }
    Text& Add(const char* text, size_t count)
    {
        for (size_t i = 0; i < count && length_ + 1 < sizeof buffer_; ++i)
            buffer_[length_++] = text[i];
        buffer_[length_] = '\0';
        return *this;
    }
    Text& Decimal(long long value)
    {
        char text[kDecimalTextBytes];
        const size_t length = DecimalText(value, text);
        return Add(text, length);
    }
    // Lower-case hexadecimal with at least minDigits digits.
    Text& Hex(uint64_t value, int minDigits)
    {
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (n < minDigits && n < 16)
            digits[n++] = '0';
        while (n > 0)
            Add(&digits[--n], 1);
        return *this;
    }
    const char* Get() const { return buffer_; }
    char* Data() { return buffer_; }
    size_t Length() const { return length_; }

private:
    char buffer_[kPathBytes + 256] = {};
    size_t length_ = 0;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteText(int fd, const char* text)
{
    return WriteAll(fd, text, std::strlen(text));
}

bool WriteText(int fd, const Text& text)
{
    return WriteAll(fd, text.Get(), text.Length());
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown";
    }
}

// 16 random bytes made a version-4 UUID (RFC 4122) in its 36-character lower-case form.
void MakeUuid(char out[37])
{
    unsigned char bytes[16] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, GRND_NONBLOCK);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && got < sizeof bytes) {
            ssize_t n = read(fd, bytes + got, sizeof bytes - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (fd >= 0)
            close(fd);
    }
    if (got < sizeof bytes) {
        // No random source: the clock and the process id still give a name no earlier report has.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix[2] = {static_cast<uint64_t>(now.tv_sec) ^ (static_cast<uint64_t>(getpid()) << 32),
                           static_cast<uint64_t>(now.tv_nsec)};
        std::memcpy(bytes, mix, sizeof bytes);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    int o = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[o++] = '-';
        out[o++] = "0123456789abcdef"[bytes[i] >> 4];
        out[o++] = "0123456789abcdef"[bytes[i] & 0xF];
    }
    out[o] = '\0';
}

const char* ReportDirectory()
{
    if (s_dumpDirectory[0] != '\0')
        return s_dumpDirectory;
    int index = s_saveDirectoryIndex.load();
    return index >= 0 ? s_saveDirectories[index] : "";
}

// The directory in full form with '/' separators; empty for null or empty.
std::string FullDirectory(const char* directory)
{
    if (directory == nullptr || directory[0] == '\0')
        return std::string();
    std::string path = directory;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path[0] != '/') {
        char cwd[kPathBytes];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            path = std::string(cwd) + '/' + path;
    }
    return path;
}

void CopyPath(char* out, const std::string& path)
{
    if (path.size() >= kPathBytes) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
}

// A file that cannot be read is left out; only a failed write counts as a failure.
bool CopyFile(int out, const char* path)
{
    int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return true;
    char buffer[4096];
    bool written = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !(written = WriteAll(out, buffer, static_cast<size_t>(n))))
            break;
    }
    close(in);
    return written;
}

// Creates every missing level of the directory (an existing one is no error).
void MakeDirectories(const char* directory)
{
    Text path;
    path.Add(directory);
    char* text = path.Data();
    for (size_t i = 1; i < path.Length(); ++i) {
        if (text[i] != '/')
            continue;
        text[i] = '\0';
        mkdir(text, 0777);
        text[i] = '/';
    }
    if (path.Length() > 0)
        mkdir(text, 0777);
}

size_t ScriptReport()
{
    CrashScriptReporter reporter = s_scriptReporter.load();
    if (reporter == nullptr)
        return 0;
    size_t length = reporter(s_scriptText, sizeof s_scriptText);
    return length < sizeof s_scriptText ? length : sizeof s_scriptText;
}

// True when every byte reached the file.
bool WriteReport(int fd, const char* uuid, const CrashInfo* info)
{
    Text head;
    head.Add("ZVCRASH 1\nuuid: ").Add(uuid).Add("\ndump: ").Add(s_fullDumps ? "full" : "small").Add("\n");
    if (info != nullptr) {
        head.Add("signal: ").Decimal(info->signal).Add(" ").Add(SignalName(info->signal));
        head.Add("\ncode: ").Decimal(info->code);
        head.Add("\naddress: 0x").Hex(reinterpret_cast<uintptr_t>(info->address), 1).Add("\n");
    }
    head.Add("pid: ").Decimal(getpid()).Add("\nthread: ").Decimal(gettid()).Add("\n");
    bool written = WriteText(fd, head);

    written = WriteText(fd, "[script]\n") && written;
    size_t scriptLength = ScriptReport();
    written = WriteAll(fd, s_scriptText, scriptLength) && written;
    if (scriptLength > 0 && s_scriptText[scriptLength - 1] != '\n')
        written = WriteText(fd, "\n") && written;

    written = WriteText(fd, "[backtrace]\n") && written;
    void* frames[kBacktraceFrames];
    int count = backtrace(frames, kBacktraceFrames);
    backtrace_symbols_fd(frames, count, fd);

    if (s_fullDumps)
        written = WriteText(fd, "[maps]\n") && CopyFile(fd, "/proc/self/maps") && written;
    written = WriteText(fd, "[end]\n") && written;
    return written;
}

void CrashHandler(int signal, siginfo_t* signalInfo, void*)
{
    // Only the first faulting thread reports; any other waits for the process to end.
    if (s_handling.exchange(true)) {
        for (;;)
            pause();
    }
    WriteText(STDOUT_FILENO, "\n");
    WriteText(STDOUT_FILENO, "Exception detected during headless!\n");
    // The script's frame only when a script was running.
    size_t scriptLength = ScriptReport();
    if (scriptLength > 0) {
        WriteText(STDOUT_FILENO, "ZVL stack frame is!\n");
        WriteAll(STDOUT_FILENO, s_scriptText, scriptLength);
    }

    // The address is the fault's only for a fault the kernel raised (a positive code); a signal
    // sent by a process carries no address.
    int code = signalInfo != nullptr ? signalInfo->si_code : 0;
    CrashInfo info{signal, code, code > 0 ? signalInfo->si_addr : nullptr};
    CreateMiniDump(&info);

    // The fault is reported as text only: raising a script error would unwind through the signal
    // frame, which cannot be done safely.
    Text line;
    line.Add("Exception happened code=").Hex(static_cast<uint32_t>(signal), 8);
    line.Add(" address=0x").Hex(reinterpret_cast<uintptr_t>(info.address), 1).Add("\n");
    WriteText(STDOUT_FILENO, line);
    _exit(CrashExitCode(signal));
}
} // namespace

bool InstallCrashHandlers(const char* dumpDirectory, bool fullDumps)
{
    if constexpr (kSanitizedBuild)
        return false;
    CopyPath(s_dumpDirectory, FullDirectory(dumpDirectory));
    s_fullDumps = fullDumps;

    // The first backtrace loads the unwinder; doing it now keeps that out of the handler.
    void* frame[1];
    backtrace(frame, 1);

    stack_t stack{};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof s_alternateStack;
    bool installed = sigaltstack(&stack, nullptr) == 0;

    struct sigaction action {};
    action.sa_sigaction = CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandledSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kHandledSignals)
        installed = sigaction(signal, &action, nullptr) == 0 && installed;
    return installed;
}

void SetCrashSaveDirectory(const char* directory)
{
    std::string path = FullDirectory(directory);
    if (path.empty() || path.size() >= kPathBytes) {
        s_saveDirectoryIndex.store(-1);
        return;
    }
    int next = s_saveDirectoryIndex.load() == 0 ? 1 : 0;
    CopyPath(s_saveDirectories[next], path);
    s_saveDirectoryIndex.store(next);
}

void SetCrashScriptReporter(CrashScriptReporter reporter)
{
    s_scriptReporter.store(reporter);
}

bool CreateMiniDump(const CrashInfo* info)
{
    char uuid[37];
    MakeUuid(uuid);
    WriteText(STDOUT_FILENO, "CreateMiniDump called...\n");
    Text line;
    line.Add("minidump - ").Add(uuid).Add("\n");
    WriteText(STDOUT_FILENO, line);

    const char* directory = ReportDirectory();
    size_t length = std::strlen(directory);
    MakeDirectories(directory);
    Text path;
    path.Add(directory);
    if (length > 0 && directory[length - 1] != '/')
        path.Add("/");
    path.Add(uuid).Add(".dmp");

    int fd = open(path.Get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Text failure;
        failure.Add("CreateFile ").Add(path.Get()).Add(" failed. Error: ").Decimal(errno).Add(" \n");
        WriteText(STDOUT_FILENO, failure);
        return false;
    }
    bool written = WriteReport(fd, uuid, info);
    if (written)
        WriteText(STDOUT_FILENO, "Minidump created.\n");
    else {
        Text failure;
        failure.Add("MiniDumpWriteDump failed. Error: ").Decimal(errno).Add(" \n");
        WriteText(STDOUT_FILENO, failure);
    }
    Text done;
    done.Add("Minidump filepath is ").Add(path.Get()).Add(".\n");
    WriteText(STDOUT_FILENO, done);
    close(fd);
    return written;
}
} // namespace host
