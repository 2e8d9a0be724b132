#pragma once
// Small vector helpers of the particle solver's sources.

#include "Host/Physics/PhysicsKit.h"

#include <cmath>

namespace host::pvec {

inline PhysVec Add(PhysVec a, PhysVec b)
{
    return {a.x + b.x, a.y + b.y};
}

inline PhysVec Sub(PhysVec a, PhysVec b)
{
    return {a.x - b.x, a.y - b.y};
}

inline PhysVec Scale(PhysVec a, float s)
{
    return {a.x * s, a.y * s};
}

inline float Dot(PhysVec a, PhysVec b)
{
    return a.x * b.x + a.y * b.y;
}

inline float Cross(PhysVec a, PhysVec b)
{
    return a.x * b.y - a.y * b.x;
}

// w x r for a turn rate w.
inline PhysVec Turn(float w, PhysVec r)
{
    return {-w * r.y, w * r.x};
}

} // namespace host::pvec
