// Vector and direction rows of the Math family. The rows that games use for movement work in
// single precision and widen the result at the end.
#include "Files/Function/Function_Math_Number.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"

#include <cmath>

namespace {
// A float constant keeps the angle formulas in single precision; a double one would widen them and
// change the last digits of the results.
constexpr float kPiF = 3.1415927f;

// The float arguments 0 to N-1 of a row.
template <int N> struct FloatArgs {
    float v[N];
    // Reads the arguments in index order through the getter, so args must have at least N entries.
    explicit FloatArgs(RValue* args)
    {
        for (int i = 0; i < N; ++i)
            v[i] = KKGetFloat(args, i);
    }
};

// A length along a direction loses a fraction below 0.0001 (3.00003 gives 3), so that axis-aligned
// directions give whole numbers.
double IntegerSnapped(float value)
{
    float whole = 0.0f;
    // modf cuts towards zero and gives both parts the sign of the value, hence the fabs. 2.99997
    // splits into 2 and 0.99997 and is kept as it is.
    const float fraction = std::modf(value, &whole);
    return static_cast<double>(std::fabs(fraction) < 0.0001f ? whole : value);
}
} // namespace

void F_DotProduct(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The arguments are x1, y1, x2, y2, multiplied in double precision: (1, 2, 3, 4) gives 3 + 8 =
    // 11.
    RValue_SetNumber(result, KKGetReal(args, 0) * KKGetReal(args, 2) + KKGetReal(args, 1) * KKGetReal(args, 3));
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, KKGetReal(args, 0) * KKGetReal(args, 3) + KKGetReal(args, 1) * KKGetReal(args, 4) +
                                 KKGetReal(args, 2) * KKGetReal(args, 5));
}

void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const FloatArgs<4> a(args);
    const auto [x1, y1, x2, y2] = a.v;
    const float dot = x1 * x2 + y1 * y2;
    // The cosine of the angle between the vectors: (3, 4) and (4, 3) give 24 / (5 * 5), about
    // 0.96.
    RValue_SetNumber(result, static_cast<double>(dot / (std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1))));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const FloatArgs<6> a(args);
    const auto [x1, y1, z1, x2, y2, z2] = a.v;
    const float dot = x1 * x2 + y1 * y2 + z1 * z2;
    const float lengths = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    RValue_SetNumber(result, static_cast<double>(dot / lengths));
}

void F_LengthDirX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const FloatArgs<2> a(args);
    // For length 10 and direction 90 the float product is about -4.4e-7, which the snapping turns
    // into zero.
    RValue_SetNumber(result, IntegerSnapped(a.v[0] * std::cos(a.v[1] * kPiF / 180.0f)));
}

void F_LengthDirY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const FloatArgs<2> a(args);
    // The minus fits a y axis that points down: length 10 in direction 90 gives -10, which is up
    // on the screen.
    RValue_SetNumber(result, IntegerSnapped(-(a.v[0] * std::sin(a.v[1] * kPiF / 180.0f))));
}

void F_PointDirection(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Counter-clockwise on a screen whose y axis points down, in [0, 360).
    const FloatArgs<4> a(args);
    const float dx = a.v[2] - a.v[0];
    const float dy = a.v[3] - a.v[1];
    float direction = 0.0f;
    // Vertical lines get their exact angle without the rounding of atan2, and two equal points
    // give 0.
    if (dx == 0.0f) {
        direction = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    } else {
        const float angle = std::atan2(dy, dx) * 180.0f / kPiF;
        // With y pointing down atan2 grows clockwise, so the sign is turned round: a step of (1,
        // -1) has angle -45 and gives 45, while (1, 1) has 45 and gives 315. An angle of 0 takes
        // the first branch and gives 0, not 360.
        direction = angle <= 0.0f ? -angle : 360.0f - angle;
    }
    RValue_SetNumber(result, static_cast<double>(direction));
}

void F_PointDistance(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const FloatArgs<4> a(args);
    const float dx = a.v[2] - a.v[0];
    const float dy = a.v[3] - a.v[1];
    RValue_SetNumber(result, static_cast<double>(std::sqrt(dx * dx + dy * dy)));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const FloatArgs<6> a(args);
    const float dx = a.v[3] - a.v[0];
    const float dy = a.v[4] - a.v[1];
    const float dz = a.v[5] - a.v[2];
    RValue_SetNumber(result, static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

void F_AngleDifference(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The signed shortest turn from b to a.
    const FloatArgs<2> a(args);
    // The inner fmod lies between -360 and 360, so adding 540 makes it positive and the outer one
    // cannot be negative. For 10 and 350: -340 + 540 = 200, less 180 is 20. The range is [-180,
    // 180), so a half turn gives -180.
    const float turn = std::fmod(std::fmod(a.v[0] - a.v[1], 360.0f) + 540.0f, 360.0f) - 180.0f;
    RValue_SetNumber(result, static_cast<double>(turn));
}
