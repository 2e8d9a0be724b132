#pragma once
// Shapes the physics kit tests build their bodies from.

#include "Host/Physics/PhysicsKit.h"

// A box of the half width and half height around the centre (the body's origin by default).
inline host::PhysShape Box(float hw, float hh, host::PhysVec centre = {})
{
    host::PhysShape shape;
    shape.kind = host::PHYS_POLYGON;
    shape.radius = host::PHYS_POLYGON_RADIUS;
    shape.points = {{centre.x - hw, centre.y - hh},
                    {centre.x + hw, centre.y - hh},
                    {centre.x + hw, centre.y + hh},
                    {centre.x - hw, centre.y + hh}};
    return shape;
}
