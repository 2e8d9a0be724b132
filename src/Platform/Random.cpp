#include "Platform/Random.h"

#include <cstring>

namespace {
uint32_t g_MixConstant = 0xDA442D24;

RandomSavedState MakeSeeded(uint32_t seed)
{
    RandomSavedState s{};
    s.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : s.state) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    s.index = 0;
    return s;
}

// The state at process start is the one the seeding rule gives for 0.
RandomSavedState g_Random = MakeSeeded(0);
} // namespace

uint32_t Random_Next()
{
    uint32_t* s = g_Random.state;
    uint32_t i = g_Random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ (a << 16) ^ c ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    uint32_t d = a ^ ((a << 5) & g_MixConstant);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_Random.index = i;
    return s[i];
}

uint32_t Random_Int(int32_t n)
{
    if (n == 0)
        return 0;
    // |n| in unsigned arithmetic, so the most negative value gives 2^31.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_Next() % magnitude;
}

int64_t Random_Int64(int64_t n)
{
    if (n == 0)
        return 0;
    uint64_t lo = Random_Next();
    uint64_t hi = Random_Next();
    uint64_t r = ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
    uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // r and the remainder stay below 2^63, so the sign change cannot overflow.
    int64_t value = static_cast<int64_t>(r % magnitude);
    return n < 0 ? -value : value;
}

double Random_Real(double x)
{
    double unit = static_cast<double>(Random_Next()) * 2.3283064365386963e-10;
    return x == 1.0 ? unit : unit * x;
}

uint32_t Random_Positive()
{
    return Random_Next() & 0x7FFFFFFFu;
}

uint32_t Random_SetSeed(uint32_t seed)
{
    g_Random = MakeSeeded(seed);
    return seed;
}

void Random_Save(RandomSavedState* record)
{
    std::memcpy(record, &g_Random, sizeof(g_Random));
}

void Random_Restore(const RandomSavedState* record)
{
    std::memcpy(&g_Random, record, sizeof(g_Random));
    // A record from outside may carry any index; keep every state access inside the 16 words.
    g_Random.index &= 15;
}
