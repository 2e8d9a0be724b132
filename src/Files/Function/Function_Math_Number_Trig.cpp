// Trigonometry rows of the Math family, in radians and in degrees. Results whose magnitude is
// below the family's epsilon come back as 0, so that dcos(90) is exactly 0.
#include "Files/Function/Function_Math_Number.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_MathEpsilon.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;

double Snapped(double value)
{
    return std::fabs(value) < g_MathEpsilon ? 0.0 : value;
}

double Arg0(RValue* args)
{
    return KKGetReal(args, 0);
}

// The inverse sine and cosine take values up to the epsilon outside [-1, 1] and limit them;
// anything further out, or NaN, raises the message and answers 0.
bool InDomain(double x, const char* message)
{
    if (x >= -1.0 - g_MathEpsilon && x <= 1.0 + g_MathEpsilon)
        return true;
    KKErrorText(message);
    return false;
}

double Limited(double x)
{
    return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

// An inverse row: the domain test, then f of the limited value times the scale, snapped.
void Inverse(RValue* result, double x, double (*f)(double), double scale, const char* message)
{
    RValue_SetNumber(result, 0.0);
    if (InDomain(x, message))
        result->val = Snapped(f(Limited(x)) * scale);
}

constexpr const char* kArcSinError = "Error in function arcsin().";
constexpr const char* kArcCosError = "Error in function arccos().";
} // namespace

double DegToRad(double degrees)
{
    return degrees * kPi / 180.0;
}

void F_Sin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::sin(Arg0(args))));
}

void F_Cos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Single precision, as games have always seen it.
    const float x = static_cast<float>(Arg0(args));
    RValue_SetNumber(result, Snapped(static_cast<double>(std::cos(x))));
}

void F_Tan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::tan(Arg0(args))));
}

void F_ArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = static_cast<double>(KKGetFloat(args, 0));
    Inverse(result, x, static_cast<double (*)(double)>(std::asin), 1.0, kArcSinError);
}

void F_ArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Inverse(result, Arg0(args), static_cast<double (*)(double)>(std::acos), 1.0, kArcCosError);
}

void F_ArcTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::atan(Arg0(args))));
}

void F_ArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::atan2(KKGetReal(args, 0), KKGetReal(args, 1))));
}

void F_DSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::sin(DegToRad(Arg0(args)))));
}

void F_DCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::cos(DegToRad(Arg0(args)))));
}

void F_DTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::tan(DegToRad(Arg0(args)))));
}

void F_DArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Inverse(result, Arg0(args), static_cast<double (*)(double)>(std::asin), 180.0 / kPi, kArcSinError);
}

void F_DArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Inverse(result, Arg0(args), static_cast<double (*)(double)>(std::acos), 180.0 / kPi, kArcCosError);
}

void F_DArcTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::atan(Arg0(args)) * 180.0 / kPi));
}

void F_DArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Snapped(std::atan2(KKGetReal(args, 0), KKGetReal(args, 1)) * 180.0 / kPi));
}

void F_DegToRad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, DegToRad(Arg0(args)));
}

void F_RadToDeg(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Arg0(args) * 180.0 / kPi);
}
