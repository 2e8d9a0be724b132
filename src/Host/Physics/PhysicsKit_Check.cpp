/*
 * Screens numbers and shapes before they reach Box2D, returning false for bad input and passing a
 * message to the assert handler. Phys_CheckShape tests the ranges of all coordinates first, then
 * the rules of the shape's kind, so the geometry works on finite values. Polygons are judged by
 * the hull that Phys_PolygonHull builds, not by the points as given.
 */
#include "Host/Physics/PhysicsKit_Check.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace host {
namespace {
// Box2D's tolerances: points closer than half the linear slop are one point, edges shorter than
// epsilon are degenerate, polygons need an area above epsilon.
constexpr float kLinearSlop = 0.005f;
constexpr float kEpsilon = 1.1920929e-7f;

// Saves the square root, so callers must square the tolerance they compare with.
float DistanceSquared(PhysVec a, PhysVec b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Twice the signed area of triangle o, a, b: positive when the turn is counter-clockwise. For (0,
// 0), (1, 0), (0, 1) it is 1 * 1 - 0 * 0 = 1.
float Cross(PhysVec o, PhysVec a, PhysVec b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

// Wraps the hull counter-clockwise after merging near points. The result is empty for fewer than 3
// distinct points, but points on one line give 2 corners, so callers must check the size.
std::vector<PhysVec> Phys_PolygonHull(const std::vector<PhysVec>& input)
{
    std::vector<PhysVec> points;
    for (PhysVec v : input) {
        bool unique = true;
        for (PhysVec p : points)
            if (DistanceSquared(v, p) < (0.5f * kLinearSlop) * (0.5f * kLinearSlop)) {
                // Within 0.5 * 0.005 = 0.0025 of a kept point, the later one is dropped.
                unique = false;
                break;
            }
        if (unique)
            points.push_back(v);
    }
    if (points.size() < 3)
        return {};
    // The rightmost point, the lowest on a tie, is certain to be a corner.
    size_t first = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x > points[first].x || (points[i].x == points[first].x && points[i].y < points[first].y))
            first = i;
    std::vector<PhysVec> hull;
    size_t current = first;
    for (;;) {
        // Rounding could keep the walk from coming back to its start; this bound ends it with an
        // empty hull.
        if (hull.size() > points.size())
            return {};
        hull.push_back(points[current]);
        size_t next = 0;
        for (size_t j = 1; j < points.size(); ++j) {
            // The current point gives no direction to compare against, so any other candidate
            // replaces it.
            if (next == current) {
                next = j;
                continue;
            }
            const float c = Cross(points[current], points[next], points[j]);
            // A point to the right of the candidate line lies further out and wins. On the same
            // line the farther one wins, which drops points in the middle of a side.
            if (c < 0.0f)
                next = j;
            if (c == 0.0f &&
                DistanceSquared(points[j], points[current]) > DistanceSquared(points[next], points[current]))
                next = j;
        }
        current = next;
        if (next == first)
            break;
    }
    return hull;
}

namespace {
bool CheckPolygon(const std::vector<PhysVec>& points)
{
    if (points.size() < 3 || points.size() > 8)
        return Phys_Refuse("polygon shapes need 3 to 8 points");
    const std::vector<PhysVec> hull = Phys_PolygonHull(points);
    if (hull.size() < 3)
        return Phys_Refuse("polygon shape is degenerate (fewer than 3 distinct corners)");
    float area = 0.0f;
    for (size_t i = 0; i < hull.size(); ++i) {
        const PhysVec& a = hull[i];
        const PhysVec& b = hull[(i + 1) % hull.size()];
        if (DistanceSquared(a, b) <= kEpsilon * kEpsilon)
            return Phys_Refuse("polygon shape has an edge of no length");
        // Sums a fan of triangles from the first corner, positive because the hull runs
        // counter-clockwise. A square of side 2 gives 0 + 2 + 2 + 0 = 4.
        area += 0.5f * Cross(hull[0], a, b);
    }
    if (area <= kEpsilon)
        return Phys_Refuse("polygon shape has no area");
    return true;
}

bool CheckChain(const PhysShape& shape)
{
    const size_t count = shape.points.size();
    if (count < (shape.loop ? 3u : 2u))
        return Phys_Refuse(shape.loop ? "chain loops need at least 3 points" : "chains need at least 2 points");
    // A loop also tests its closing edge, so repeating the first point at the end is refused.
    const size_t edges = shape.loop ? count : count - 1;
    for (size_t i = 0; i < edges; ++i)
        if (DistanceSquared(shape.points[i], shape.points[(i + 1) % count]) <= kLinearSlop * kLinearSlop)
            return Phys_Refuse("chain shape has two neighbouring points at the same place");
    return true;
}
} // namespace

// The constant false lets checks end in "condition || Phys_Refuse(text)". Without a handler the
// refusal is silent.
bool Phys_Refuse(const char* text)
{
    if (PhysAssertHandler handler = Phys_GetAssertHandler())
        handler(false, text);
    return false;
}

namespace {
bool CheckWithin(std::initializer_list<float> values, const char* what, float limit)
{
    for (float v : values) {
        // Must come before the limit test, as a NaN compares false with any limit and would pass.
        // The message is a temporary, valid only during the handler's call.
        if (!std::isfinite(v))
            return Phys_Refuse((std::string(what) + ": value is not a finite number").c_str());
        if (std::fabs(v) > limit)
            return Phys_Refuse((std::string(what) + ": value is too large").c_str());
    }
    return true;
}
} // namespace

bool Phys_CheckFinite(std::initializer_list<float> values, const char* what)
{
    return CheckWithin(values, what, PHYS_MAX_VALUE);
}

bool Phys_CheckLength(std::initializer_list<float> values, const char* what)
{
    return CheckWithin(values, what, PHYS_MAX_LENGTH);
}

bool Phys_CheckShape(const PhysShape& shape)
{
    if (!Phys_CheckLength({shape.radius, shape.centre.x, shape.centre.y}, "shape"))
        return false;
    for (PhysVec p : shape.points)
        if (!Phys_CheckLength({p.x, p.y}, "shape point"))
            return false;
    switch (shape.kind) {
    case PHYS_CIRCLE:
        return shape.radius >= 0.0f || Phys_Refuse("circle shape has a negative radius");
    case PHYS_EDGE:
        if (shape.points.size() != 2)
            return Phys_Refuse("edge shapes need 2 points");
        return DistanceSquared(shape.points[0], shape.points[1]) > kEpsilon * kEpsilon ||
               Phys_Refuse("edge shape has no length");
    case PHYS_POLYGON:
        return CheckPolygon(shape.points);
    case PHYS_CHAIN:
        return CheckChain(shape);
    }
    // Reached only when the kind holds a value outside the four cases.
    return Phys_Refuse("unknown shape kind");
}

} // namespace host
