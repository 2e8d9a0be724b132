#pragma once
// Small vector helpers of the particle solver's sources.

#include "Host/Physics/PhysicsKit.h"

#include <cmath>

namespace pvec {

inline host::PhysVec Add(host::PhysVec a, host::PhysVec b)
{
    return {a.x + b.x, a.y + b.y};
}

inline host::PhysVec Sub(host::PhysVec a, host::PhysVec b)
{
    return {a.x - b.x, a.y - b.y};
}

inline host::PhysVec Scale(host::PhysVec a, float s)
{
    return {a.x * s, a.y * s};
}

inline float Dot(host::PhysVec a, host::PhysVec b)
{
    return a.x * b.x + a.y * b.y;
}

inline float Cross(host::PhysVec a, host::PhysVec b)
{
    return a.x * b.y - a.y * b.x;
}

// w x r for a turn rate w.
inline host::PhysVec Turn(float w, host::PhysVec r)
{
    return {-w * r.y, w * r.x};
}

} // namespace pvec
