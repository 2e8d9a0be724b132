#include "Files/Function/Function_Math_Random.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Host/Os/Clock.h"
#include "multiplayer/Rollback_SeedLock.h"
#include "Platform/Random.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// 63 random bits: the whole range of a draw of Random_Int64, for spans it cannot take.
int64_t Random63()
{
    return -Random_Int64(std::numeric_limits<int64_t>::min());
}

// Seeding from a script is refused while a rollback session owns the generator; where the error
// returns (while another one is handled) the seeding goes on.
void SeedLockTest()
{
    if (g_RandomSeedLocked)
        KKError("The random number seed is set to be read-only");
}

uint32_t CurrentSeed()
{
    RandomSavedState state;
    Random_Save(&state);
    return state.seed;
}
} // namespace

void F_Random(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, KKGetReal(args, 0) * Random_Real(1.0));
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double first = KKGetReal(args, 0);
    const double second = KKGetReal(args, 1);
    const double lo = second > first ? first : second;
    const double hi = second > first ? second : first;
    RValue_SetNumber(result, lo + Random_Real(1.0) * (hi - lo));
}

void F_IRandom(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // [0, n] or [n, 0], both ends included. At the ends of the 64-bit range the span does not fit;
    // there the draw covers 63 bits with n's sign.
    const int64_t n = KKGetInt64(args, 0);
    int64_t value = 0;
    if (n == std::numeric_limits<int64_t>::max())
        value = Random63();
    else if (n == std::numeric_limits<int64_t>::min())
        value = -Random63();
    else
        value = Random_Int64(n >= 0 ? n + 1 : n - 1);
    RValue_SetNumber(result, static_cast<double>(value));
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int64_t first = KKGetInt64(args, 0);
    const int64_t second = KKGetInt64(args, 1);
    const int64_t lo = first < second ? first : second;
    const int64_t hi = first < second ? second : first;
    // The span in unsigned arithmetic; one beyond 63 bits draws 63 bits, which stays in [lo, hi].
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1u;
    const uint64_t offset = span != 0 && span <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                                ? static_cast<uint64_t>(Random_Int64(static_cast<int64_t>(span)))
                                : static_cast<uint64_t>(Random63());
    RValue_SetNumber(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + offset)));
}

void F_Choose(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RValue_SetNumber(result, 0.0);
        return;
    }
    // The draw passes through single precision, which can round it up to the count: that takes
    // the last argument.
    const float drawn = static_cast<float>(Random_Int(argc)) + 0.0f;
    const int64_t k = static_cast<int64_t>(std::floor(static_cast<double>(drawn)));
    RValue_Copy(result, &args[k < argc ? k : argc - 1]);
}

void F_RandomSetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t seed = KKGetUint32(args, 0);
    SeedLockTest();
    Random_SetSeed(seed);
    RValue_SetNumber(result, 0.0);
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, static_cast<double>(CurrentSeed()));
}

void F_Randomize(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SeedLockTest();
    const int64_t t = Timing_Time() + Timing_StartValue();
    const uint32_t lo = static_cast<uint32_t>(t);
    const uint32_t hi = static_cast<uint32_t>(t >> 32);
    const uint32_t seed = (hi + lo) ^ (static_cast<uint32_t>(t >> 16) & 0xFFFFu) ^ (lo << 16);
    Random_SetSeed(seed);
    RValue_SetNumber(result, static_cast<double>(seed));
}
