/*
 * Supplies the session code with environment switches, a text log, a millisecond clock, random
 * numbers and address lookup. The first Log call reads the log switches once and notes the start
 * time; later calls return early when logging is off. A failed assertion logs its text, repeats it
 * on standard error and ends the process. Random numbers come through a function pointer that can
 * be swapped at run time.
 */
#include "multiplayer/lib/log.h"

#include "Host/Net/Datagram.h"
#include "Host/Net/Resolve.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <regex>
#include <strings.h>
#include <unistd.h>

namespace {
struct LogState {
    bool initialised = false;
    bool on = false;
    bool toFile = false;
    FILE* file = nullptr;
    uint32_t start = 0;
};
LogState s_log;
std::once_flag s_logOnce;

uint32_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days. 3 s and
    // 250000000 ns give 3250.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

uint32_t DefaultRandom()
{
    static std::mt19937 generator(static_cast<uint32_t>(getpid()) ^ MonotonicMs());
    return generator();
}

uint32_t (*s_random)() = DefaultRandom;

// atoi's reading: white space, a sign, then digits up to the first other character.
int32_t LeadingInteger(const char* text)
{
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

void InitialiseLog()
{
    s_log.on = GetEnvBool("ggpo_log");
    if (s_log.on)
        s_log.toFile = GetEnvBool("ggpo_log_file");
    s_log.start = timeGetTime();
    s_log.initialised = true;
}
} // namespace

// An unset or empty variable is false. "1" and "-2" are true by number, "TRUE" by the comparison
// without case, while "0" and "yes" are false.
bool GetEnvBool(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return false;
    if (LeadingInteger(value) != 0)
        return true;
    return strcasecmp(value, "true") == 0;
}

int32_t GetEnvInt(const char* name)
{
    const char* value = std::getenv(name);
    return value ? LeadingInteger(value) : 0;
}

void Log(const char* format, ...)
{
    if (!s_log.initialised)
        std::call_once(s_logOnce, InitialiseLog);
    if (!s_log.on)
        return;
    // The file is opened by the first line that needs it. If that fails, the line goes to stdout
    // and the next call tries again.
    if (s_log.toFile && !s_log.file) {
        char name[64];
        std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
        s_log.file = std::fopen(name, "w");
    }
    uint32_t t = timeGetTime() - s_log.start;
    FILE* out = (s_log.toFile && s_log.file) ? s_log.file : stdout;
    // Time since the log started, as seconds and milliseconds: 12345 prints as "12.345".
    std::fprintf(out, "%u.%03u : ", t / 1000, t % 1000);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    if (out == s_log.file)
        std::fflush(out);
}

void AssertFailed(const char* expression, const char* file, int line)
{
    char message[1024];
    std::snprintf(message, sizeof message, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line,
                  static_cast<int>(getpid()));
    // Writes nothing when logging is off, hence the separate line on standard error.
    Log("%s\n\n\n\n", message);
    // No message box here: the text goes to standard error, which the console or the log keeps.
    std::fprintf(stderr, "GGPO Assertion Failed: %s\n", message);
    std::exit(3);
}

uint32_t timeGetTime()
{
    return MonotonicMs();
}

uint32_t ProcessRandom()
{
    return s_random();
}

void Rollback_SetRandom(uint32_t (*random)())
{
    s_random = random ? random : DefaultRandom;
}

bool ParseAddress(const char* text, uint32_t* address)
{
    // The second alternative takes any non-empty single line, so the pattern turns away little
    // more than empty text; the resolver decides whether a name is usable.
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|.+)$)");
    std::cmatch match;
    if (!text || !std::regex_match(text, match, pattern)) {
        Log("Error parsing address: %s\n", text ? text : "");
        return false;
    }
    std::string name = match[1].str();
    int error = host::ResolveIPv4Address(name.c_str(), address);
    if (error != 0) {
        Log("Failed getting address info for: %s. Error code: %d\n", name.c_str(), error);
        return false;
    }
    Log("ParseAddress r - addr: %d, port: %d\n", static_cast<int32_t>(*address), -1);
    return true;
}
