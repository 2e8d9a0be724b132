#pragma once
// The small 2D linear algebra of bone transforms: a 2 x 2 matrix [a b; c d] whose columns are the
// images of the x and y axes, and angle helpers.

#include <cmath>

namespace skel {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegRad = kPi / 180.0f;

struct Matrix2 {
    float a = 1, b = 0, c = 0, d = 1;

    float Determinant() const { return a * d - b * c; }
    Matrix2 operator*(const Matrix2& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
    // The inverse; a singular matrix gives the zero matrix.
    Matrix2 Inverse() const
    {
        const float determinant = Determinant();
        if (determinant == 0)
            return {0, 0, 0, 0};
        return {d / determinant, -b / determinant, -c / determinant, a / determinant};
    }
    // (x, y) with this * (x, y) = (u, v); zero for a singular matrix.
    void Solve(float u, float v, float& x, float& y) const
    {
        const Matrix2 inverse = Inverse();
        x = inverse.a * u + inverse.b * v;
        y = inverse.c * u + inverse.d * v;
    }
};

inline Matrix2 Rotation(float radians)
{
    const float cosine = std::cos(radians), sine = std::sin(radians);
    return {cosine, -sine, sine, cosine};
}

// Degrees brought into -180..180.
inline float WrapDegrees(float degrees)
{
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return degrees;
}

} // namespace skel
