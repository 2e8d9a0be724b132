#pragma once
// What the kit checks before it hands a value to Box2D, whose own checks end the process: each
// check reports a refusal to the assertion handler and says whether the call may go on.

#include "Host/Physics/PhysicsKit.h"

#include <initializer_list>
#include <vector>

namespace host {

// Reports the text as a refusal; always false.
bool Phys_Refuse(const char* text);
// Box2D's sums and squares stay finite only for values of a sane size: positions and lengths up
// to 1e6 metres, every other value (speeds, forces, masses...) up to 1e9 either way.
constexpr float PHYS_MAX_LENGTH = 1e6f;
constexpr float PHYS_MAX_VALUE = 1e9f;

// All values finite and within PHYS_MAX_VALUE, else refused with "<what>: value is not a finite
// number" or "<what>: value is too large".
bool Phys_CheckFinite(std::initializer_list<float> values, const char* what);
// The same for positions and lengths, within PHYS_MAX_LENGTH.
bool Phys_CheckLength(std::initializer_list<float> values, const char* what);
// A shape the kit can make: finite values; a circle of radius 0 or more; an edge of two distinct
// points; a polygon of 3 to 8 points whose hull has 3 or more corners and an area; a chain of 2 or
// more points (3 for a loop) without repeated neighbours.
bool Phys_CheckShape(const PhysShape& shape);
// The corners of the polygon the kit makes of the points, as Box2D makes them: points closer than
// half the linear slop welded, then a gift wrap from the right-most point, so any order of the
// points gives the same convex polygon. Empty when fewer than 3 distinct points remain.
std::vector<PhysVec> Phys_PolygonHull(const std::vector<PhysVec>& points);

} // namespace host
