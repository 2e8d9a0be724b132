/*
 * Converts between 16-bit half floats and wider floating-point numbers by working on their bit
 * patterns. Both directions compute candidates for several classes of number and pick one with
 * all-ones or all-zero masks; the sign is kept apart and joined at the end.
 */
#include "Files/Buffer/Buffer_Half.h"

#include <bit>

namespace {
// All-ones when the condition holds, else zero: selects among candidates without branching.
constexpr uint32_t MaskIf(bool condition)
{
    return 0u - static_cast<uint32_t>(condition);
}
} // namespace

uint16_t Float_ToHalf(double value)
{
    const uint32_t x = std::bit_cast<uint32_t>(static_cast<float>(value));
    const uint32_t s = (x >> 16) & 0x8000u;
    const uint32_t e = (x >> 23) & 0xFFu;
    // Rounds on the highest dropped bit, bit 12, by adding 0x2000; a fraction near all ones
    // carries into bit 23.
    const uint32_t m = (x & 0x7FFFFFu) + 2u * (x & 0x1000u);

    const uint32_t quietNaN = MaskIf((x & 0x7FC00000u) == 0x7FC00000u);
    const uint32_t tooLarge = MaskIf(e >= 143u);
    const uint32_t subnormal = MaskIf(e < 113u);
    const uint32_t carried = MaskIf((m & 0x800000u) != 0u);

    const uint32_t shift = 113u - e; // only used where e < 113
    // Shifting a 32-bit value by 32 or more is undefined, so the count is wrapped and shifts of 24
    // or more are masked to zero.
    const uint32_t shiftSafe = shift & 31u;
    const uint32_t subnormalBits = (((m | 0x800000u) >> shiftSafe) >> 13) & MaskIf(shift < 24u);
    // For example, 65520 has e = 142 and carries, giving 31 << 10, which is infinity.
    const uint32_t carriedBits = ((e - 111u) << 10) & 0xFFFFu;
    const uint32_t normalBits = (((e - 112u) << 10) | (m >> 13)) & 0xFFFFu;

    uint32_t bits = (normalBits & ~carried) | (carriedBits & carried);
    bits = (bits & ~subnormal) | (subnormalBits & subnormal);
    bits = (bits & ~tooLarge) | (0x7C00u & tooLarge);
    bits = (bits & ~quietNaN) | (0x7E00u & quietNaN);
    return static_cast<uint16_t>(s | bits);
}

uint32_t Half_ToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t E = (half >> 10) & 0x1Fu;
    const uint32_t M = half & 0x3FFu;

    // A subnormal's fraction shifted up until bit 10 is set; the exponent drops by the same count.
    const uint32_t lead = static_cast<uint32_t>(std::countl_zero(M | 1u)) - 21u; // shifts to reach bit 10
    // For M = 1 lead is 10, so the exponent is 103 and the fraction 0: 2 to the power -24.
    const uint32_t subnormal = ((113u - lead) << 23) | (((M << lead) & 0x3FFu) << 13);
    const uint32_t special = 0x7F800000u | (M << 13);
    const uint32_t normal = ((E + 112u) << 23) | (M << 13);

    const uint32_t isZero = MaskIf(E == 0u && M == 0u);
    const uint32_t isSubnormal = MaskIf(E == 0u && M != 0u);
    const uint32_t isSpecial = MaskIf(E == 31u);
    uint32_t bits = normal;
    bits = (bits & ~isSpecial) | (special & isSpecial);
    bits = (bits & ~isSubnormal) | (subnormal & isSubnormal);
    // Without this a zero would keep the normal candidate's exponent of 112.
    bits &= ~isZero;
    return sign | bits;
}

double Half_ToDouble(uint16_t half)
{
    return static_cast<double>(std::bit_cast<float>(Half_ToFloat(half)));
}
