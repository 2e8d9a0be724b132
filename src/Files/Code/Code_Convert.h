#pragma once
// Context-free conversions of a value held outside an argument list. Rejected kinds raise a
// run-time error and give the neutral result.

#include <cfloat>
#include <cstdint>
#include <limits>

struct RValue;

bool RValue_ToBool(const RValue* value);
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
double RValue_ToReal(const RValue* value);
int64_t RValue_ToPtr(const RValue* value);
uint32_t RValue_ToHash(const RValue* value);

// Truncation toward zero with the processor's "integer indefinite" answer made explicit: NaN and
// values outside the target range give the type's smallest value instead of undefined behaviour.
inline int64_t Double_TruncToInt64(double d)
{
    // -2^63 is exact as a double; 2^63 is the first value past the range.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline int32_t Double_TruncToInt32(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Single precision with overflow made explicit: beyond the largest float by half a unit in the
// last place or more is an infinity, anything closer rounds to the largest float.
inline float Double_ToFloat(double d)
{
    constexpr double kMax = FLT_MAX;
    constexpr double kOverflow = kMax + 0x1p103;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (d >= kOverflow)
        return kInfinity;
    if (d <= -kOverflow)
        return -kInfinity;
    if (d > kMax)
        return FLT_MAX;
    if (d < -kMax)
        return -FLT_MAX;
    return static_cast<float>(d);
}

// The low 32 bits of a 64-bit integer as a signed value.
inline int32_t Int64_Low32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// A number as an argument getter reads it into an int32: truncated to 64 bits, the low 32 kept.
inline int32_t Double_WrapToInt32(double d)
{
    return Int64_Low32(Double_TruncToInt64(d));
}
