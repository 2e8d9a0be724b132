// Arithmetic and rounding rows of the Math family.
#include "Files/Function/Function_Math_Number.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_MathEpsilon.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// The argument count is not looked at here, and the rows that call this ignore theirs too, so at
// least one argument must be present.
double Arg0(RValue* args)
{
    return KKGetReal(args, 0);
}

// The comparison median sorts with: the sign of the difference, NaN ordering after.
int CompareDifference(const void* a, const void* b)
{
    // The sign is returned rather than the difference, since converting a difference such as 0.25
    // to int would give 0 and make unequal values look equal.
    const double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (d == 0.0)
        return 0;
    return d < 0.0 ? -1 : 1;
}

// min and max: a copy of the first argument whose value wins; ties keep the earliest.
template <bool kLarger> void PickExtreme(RValue* result, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RValue_SetNumber(result, 0.0);
        return;
    }
    // The result is a copy of the argument itself, not of the number read from it, so best and
    // result have to change together. Comparisons with NaN are false: a NaN in first place stays
    // the winner, and a later one is passed over.
    RValue_Copy(result, &args[0]);
    double best = KKGetReal(args, 0);
    for (int32_t i = 1; i < argc; ++i) {
        const double value = KKGetReal(args, i);
        if (kLarger ? value > best : value < best) {
            best = value;
            RValue_Copy(result, &args[i]);
        }
    }
}
} // namespace

void F_Abs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, std::fabs(Arg0(args)));
}

void F_Sign(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = Arg0(args);
    RValue_SetNumber(result, x == 0.0 ? 0.0 : (x > 0.0 ? 1.0 : -1.0));
}

void F_Round(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Ties to even through the default rounding mode; NaN, infinities and values outside the
    // 64-bit integer range give 0.
    const double r = std::nearbyint(Arg0(args));
    // The upper bound is exclusive because 2^63 itself does not fit in int64_t, and casting a
    // value out of range is undefined. NaN fails both comparisons.
    const bool fits = r >= -9223372036854775808.0 && r < 9223372036854775808.0;
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Passing through the integer
    // also turns the negative zero that -0.3 rounds to into plain 0.
    RValue_SetNumber(result, fits ? static_cast<double>(static_cast<int64_t>(r)) : 0.0);
}

void F_Floor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, std::floor(Arg0(args)));
}

void F_Ceil(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, std::ceil(Arg0(args)));
}

void F_Frac(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = Arg0(args);
    // Truncation is toward zero, so the fraction keeps the sign of x: -1.25 gives -0.25, where
    // floor would lead to 0.75.
    RValue_SetNumber(result, x - std::trunc(x));
}

void F_Sqr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = Arg0(args);
    RValue_SetNumber(result, x * x);
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = Arg0(args);
    // Set before the checks so that both error paths leave the number 0; the success path then
    // replaces only val. NaN needs its own test because x < 0.0 is false for it.
    RValue_SetNumber(result, 0.0);
    if (std::isnan(x))
        KKError("Cannot apply sqrt to NaN");
    else if (x < 0.0)
        KKError("Cannot apply sqrt to negative number.");
    else
        result->val = std::sqrt(x);
}

void F_Power(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, std::pow(KKGetReal(args, 0), KKGetReal(args, 1)));
}

void F_Exp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, std::exp(Arg0(args)));
}

void F_Ln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Unlike the square root, no error is raised: 0 gives negative infinity and a negative number
    // gives NaN.
    RValue_SetNumber(result, std::log(Arg0(args)));
}

void F_Log2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A quotient of two rounded logarithms, which can differ from std::log2 in the last bits.
    RValue_SetNumber(result, std::log(Arg0(args)) / std::log(2.0));
}

void F_Log10(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, std::log10(Arg0(args)));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The base comes first and the value second: arguments 2 and 8 give log(8) / log(2), about 3.
    // A base of 1 divides by zero.
    RValue_SetNumber(result, std::log(KKGetReal(args, 1)) / std::log(KKGetReal(args, 0)));
}

void F_Min(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    PickExtreme<false>(result, argc, args);
}

void F_Max(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    PickExtreme<true>(result, argc, args);
}

void F_Mean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    double sum = 0.0;
    for (int32_t i = 0; i < argc; ++i)
        sum += KKGetReal(args, i);
    // The sum is a double, so the division is not an integer one: 1 and 2 give 1.5. No arguments
    // give 0 instead of 0 / 0.
    RValue_SetNumber(result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RValue_SetNumber(result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i)
        values[static_cast<size_t>(i)] = KKGetReal(args, i);
    std::qsort(values.data(), values.size(), sizeof(double), CompareDifference);
    // An even count takes the upper of the two middle values rather than their average: 1, 2, 3, 4
    // give index 2, which is 3.
    RValue_SetNumber(result, values[values.size() / 2]);
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = KKGetReal(args, 0);
    const double lo = KKGetReal(args, 1);
    const double hi = KKGetReal(args, 2);
    const double raised = x < lo ? lo : x;
    // The upper bound is applied last and wins when the bounds are crossed: x 5, lo 10 and hi 0
    // give 0.
    RValue_SetNumber(result, raised > hi ? hi : raised);
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double from = KKGetReal(args, 0);
    // The amount is not limited to 0 to 1: from 10 to 20 at 1.5 gives 25.
    RValue_SetNumber(result, from + (KKGetReal(args, 1) - from) * KKGetReal(args, 2));
}

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Math_SetEpsilon(Arg0(args));
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // This is the same global that array_equals and the value order of array_sort pass to
    // KKCompareVal, so it bears on their results too.
    RValue_SetNumber(result, g_MathEpsilon);
}
