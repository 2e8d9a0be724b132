/*
 * Declares number functions that share one signature: the answer goes into result, and the inputs
 * are read by index from args. The trigonometry and vector rows ignore self, other and argc, so
 * args must already hold every argument they read. Rows keep no state between calls apart from the
 * family's epsilon, which decides when a trigonometric result counts as 0.
 */
#pragma once
// The number rows of the Math family: arithmetic and rounding, trigonometry, vectors and directions.

#include <cstdint>

// Only pointers to these two types pass through the header, so incomplete types are enough here.
struct RValue;
class CInstance;

// Degrees to radians in double precision (sprite drawing turns its angles with it).
double DegToRad(double degrees);

void F_Abs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sign(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Round(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Floor(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Ceil(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Frac(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sqr(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Sqrt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Power(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Exp(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Ln(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Log2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Log10(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Logn(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Min(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Max(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Mean(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Median(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Clamp(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Lerp(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MathSetEpsilon(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MathGetEpsilon(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Works in double precision. The sine of the double nearest to pi is about 1.2e-16 and becomes 0
// when the epsilon is larger than that.
void F_Sin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The angle is narrowed to float before the cosine is taken, so half pi gives about -4.4e-8 before
// the epsilon test, not about 6e-17 as in double precision.
void F_Cos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Tan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Reads its argument as a float, unlike the other inverse rows, so the domain test sees the
// rounded value. The result is already 0 when the error is raised.
void F_ArcSin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A value between 1 and 1 plus the epsilon is limited to 1 and gives 0, so small rounding errors
// in a script raise no message.
void F_ArcCos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ArcTan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The first argument is y and the second x: (1, 0) gives half pi.
void F_ArcTan2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DSin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DCos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DTan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The scale to degrees is applied before the epsilon test, so the epsilon is compared with degrees
// here and with radians in F_ArcSin.
void F_DArcSin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcCos(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcTan(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DArcTan2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Not snapped to 0, so very small angles survive the conversion.
void F_DegToRad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RadToDeg(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void F_DotProduct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DotProduct3D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Both vectors need a length other than 0, because the product of the lengths is the divisor.
void F_DotProductNormalised(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DotProduct3DNormalised(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LengthDirX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LengthDirY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointDirection(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointDistance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointDistance3D(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AngleDifference(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
