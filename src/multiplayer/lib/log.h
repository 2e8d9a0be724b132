#pragma once
// The session library's small services: its diagnostic log (off unless "ggpo_log" is set), the
// environment switches, the consistency check that stops the program, the millisecond clock and
// the pseudo-random numbers, the last two replaceable for tests.

#include <cstdint>

bool GetEnvBool(const char* name);
int32_t GetEnvInt(const char* name);

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the failed check and ends the process with exit code 3 (never 0: a failure is no success).
[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);

// Internal rules of the library; remote data is checked before it reaches one of these.
#define RB_ASSERT(x)                                                                                                   \
    do {                                                                                                               \
        if (!(x))                                                                                                      \
            AssertFailed(#x, __FILE__, __LINE__);                                                                      \
    } while (0)

// Milliseconds of CLOCK_MONOTONIC in 32 bits (wrapping).
uint32_t timeGetTime();

// A 32-bit pseudo-random number (nonces, magics, the emulated network's delays).
uint32_t ProcessRandom();
void Rollback_SetRandom(uint32_t (*random)());

// Resolves a dotted IPv4 address or a host name into an address in network byte order.
bool ParseAddress(const char* text, uint32_t* address);
