/*
 * Asks the system afresh on each call and keeps no state in between. Fetching and parsing are
 * separate steps: UserLocale and KernelVersion only obtain a text and hand it to ParseLocale and
 * ParseKernelRelease, which work on any string. Results go out through pointers that must not be
 * null; the parsers and MemoryStatus reset them before reading anything.
 */
#include "Host/Os/System.h"

#include "Host/Os/Process.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
// The cast matters because the ctype functions are undefined for negative char values. An empty
// text passes, so callers check the length first.
bool AllOf(const std::string& text, int (*test)(int))
{
    return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// Reads a leading decimal number of at most five digits; false when there is none.
bool ReadNumber(const char** text, int* value)
{
    const char* p = *text;
    int digits = 0;
    *value = 0;
    // A sixth digit is still consumed so that the return below can refuse the number instead of
    // cutting it: "12345" gives 12345, "123456" fails. The limit also keeps the value far from int
    // overflow.
    while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 6) {
        *value = *value * 10 + (*p++ - '0');
        ++digits;
    }
    *text = p;
    return digits > 0 && digits <= 5;
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}
} // namespace

bool host::ParseLocale(const char* locale, std::string* language, std::string* region)
{
    language->clear();
    region->clear();
    if (locale == nullptr)
        return false;
    std::string name(locale);
    // Drops the encoding and modifier: "da_DK.UTF-8@euro" becomes "da_DK", which splits into "da"
    // and "DK".
    name = name.substr(0, name.find_first_of(".@"));
    size_t underscore = name.find('_');
    std::string lang = name.substr(0, underscore);
    std::string area = underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
    // The length test is what turns away "C" (one letter) and "POSIX" (five).
    if (lang.size() < 2 || lang.size() > 3 || !AllOf(lang, std::isalpha))
        return false;
    std::transform(lang.begin(), lang.end(), lang.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    *language = lang;
    // Digits are allowed since a region may be numeric, as in "es_419". An unsuitable region is
    // left empty without failing the call.
    if (area.size() >= 2 && area.size() <= 3 && AllOf(area, std::isalnum))
        *region = area;
    return true;
}

bool host::UserLocale(std::string* language, std::string* region)
{
    const char* locale = std::getenv("LC_ALL");
    // An LC_ALL that is set but empty counts as unset.
    if (locale == nullptr || locale[0] == '\0')
        locale = std::getenv("LANG");
    return ParseLocale(locale, language, region);
}

bool host::ParseKernelRelease(const char* release, int* major, int* minor)
{
    *major = 0;
    *minor = 0;
    if (release == nullptr || !ReadNumber(&release, major))
        return false;
    // A release without a minor number is accepted with minor 0, as "6" or "6-rc1"; any other
    // character after the major number fails.
    if (*release != '.')
        return *release == '\0' || *release == '-';
    ++release;
    return ReadNumber(&release, minor);
}

bool host::KernelVersion(int* major, int* minor)
{
    struct utsname names;
    if (uname(&names) != 0)
        return false;
    return ParseKernelRelease(names.release, major, minor);
}

void host::ProcessorCounts(int* cores, int* logical)
{
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    *logical = online > 0 ? static_cast<int>(online) : 1;
    // The loop runs over configured processors, not online ones, because with some offline the
    // online numbers may have gaps.
    long configured = sysconf(_SC_NPROCESSORS_CONF);
    // A core is a distinct set of hardware threads.
    std::set<std::string> siblings;
    for (long cpu = 0; cpu < configured; ++cpu) {
        // Hardware threads of one core show the same list, so the set keeps one entry per core: if
        // processors 0 and 6 both read "0,6", they count once. An unreadable file gives an empty
        // line and is skipped.
        std::string list =
            ReadFirstLine("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list");
        if (!list.empty())
            siblings.insert(list);
    }
    *cores = siblings.empty() ? *logical : static_cast<int>(siblings.size());
}

std::string host::ProcessorBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int top = __get_cpuid_max(0x80000000u, nullptr);
    if (top >= 0x80000004u) {
        // Three leaves of four 4-byte registers give 48 bytes of text; the extra zero byte in the
        // copy guarantees an end.
        unsigned int words[12];
        for (unsigned int leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002u + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                        &words[4 * leaf + 3]);
        char text[sizeof words + 1] = {};
        std::memcpy(text, words, sizeof words);
        return text;
    }
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Skips the colon and the space after it; the min keeps substr from throwing when the line
    // ends at the colon.
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(std::min(line.find(':') + 2, line.size()));
    return std::string();
}

bool host::MemoryStatus(uint64_t* totalBytes, int* loadPercent)
{
    *totalBytes = 0;
    *loadPercent = 0;
    std::ifstream meminfo("/proc/meminfo");
    uint64_t totalKb = 0, availableKb = 0;
    // Tells a missing entry from one that is really 0.
    bool haveAvailable = false;
    std::string key;
    uint64_t value;
    while (meminfo >> key >> value) {
        if (key == "MemTotal:")
            totalKb = value;
        else if (key == "MemAvailable:") {
            availableKb = value;
            haveAvailable = true;
        }
        // Drops the rest of the line, such as " kB", so the next read starts at a key.
        meminfo.ignore(64, '\n');
    }
    // More available than total would wrap the unsigned subtraction below. With 16000000 kB in
    // total and 4000000 available, the load is 75.
    if (totalKb == 0 || !haveAvailable || availableKb > totalKb)
        return false;
    *totalBytes = totalKb * 1024;
    *loadPercent = static_cast<int>((totalKb - availableKb) * 100 / totalKb);
    return true;
}

bool host::HasNetworkConnection()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (struct ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
        // An interface entry may carry no address, so this comes before reading the family.
        if (entry->ifa_addr == nullptr)
            continue;
        int family = entry->ifa_addr->sa_family;
        unsigned int flags = entry->ifa_flags;
        connected = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 &&
                    (flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(list);
    return connected;
}

bool host::SetProcessNice(int nice)
{
    return setpriority(PRIO_PROCESS, 0, nice) == 0;
}

bool host::OpenUrl(const char* address)
{
    // Building the argument string from a null pointer would be undefined.
    if (address == nullptr)
        return false;
    // The opener may stay until the browser closes.
    return StartDetached({"xdg-open", address}, std::string());
}
