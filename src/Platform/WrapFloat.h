#pragma once
// A position wrapped into a looping range, as frames of an animation and heads of a sequence wrap.

#include <cmath>

// x when y <= 0, else x wrapped into [0, y).
inline float WrapFloat(float x, float y)
{
    if (y <= 0.0f)
        return x;
    return std::fmod(std::fmod(x, y) + y, y);
}
