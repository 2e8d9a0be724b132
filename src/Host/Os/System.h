#pragma once
// Facts about the machine and the user's session, read from the environment, uname, sysfs and
// procfs; and the desktop's opener for web addresses.

#include <cstdint>
#include <string>

namespace host {
// The language and region codes of the user's locale (LC_ALL, else LANG), e.g. "da" and "DK".
// False when it names no language ("C", "POSIX" or unset); the region may be empty.
bool UserLocale(std::string* language, std::string* region);
// The same from a locale name such as "da_DK.UTF-8@euro".
bool ParseLocale(const char* locale, std::string* language, std::string* region);

// The kernel's major and minor version numbers.
bool KernelVersion(int* major, int* minor);
// The same from a release text such as "6.1.0-18-amd64".
bool ParseKernelRelease(const char* release, int* major, int* minor);

// Processor cores and logical processors; both the processor count when the topology is unknown.
void ProcessorCounts(int* cores, int* logical);
// The processor's brand text, e.g. "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"; empty when unknown.
std::string ProcessorBrand();
// Installed memory in bytes and the percentage of it in use.
bool MemoryStatus(uint64_t* totalBytes, int* loadPercent);

// True when a network interface other than loopback is up with an address.
bool HasNetworkConnection();
// Sets the process's scheduling niceness (-20 to 19).
bool SetProcessNice(int nice);

// Hands the address to "xdg-open" as its one argument, never through a shell, without waiting
// for it; false when the opener could not be started.
bool OpenUrl(const char* address);
} // namespace host
