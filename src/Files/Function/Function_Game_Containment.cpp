#include "Files/Function/Function_Game_Family.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Platform/PointInTriangle.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Every coordinate is a 32-bit float; the answers of the rectangle tests are 0 apart, 1 wholly
// inside and 2 overlapping.
namespace {
constexpr double kApart = 0.0;
constexpr double kInside = 1.0;
constexpr double kOverlapping = 2.0;

struct Point {
    float x, y;
};

bool InRange(float value, float low, float high)
{
    return low <= value && value <= high;
}

// The corners in the order (x1, y1), (x2, y1), (x2, y2), (x1, y2).
void Corners(float x1, float y1, float x2, float y2, Point corners[4])
{
    corners[0] = {x1, y1};
    corners[1] = {x2, y1};
    corners[2] = {x2, y2};
    corners[3] = {x1, y2};
}

// Projections of the points on the axis: the lowest and the highest.
std::pair<float, float> Project(const Point* points, int count, float ax, float ay)
{
    float low = points[0].x * ax + points[0].y * ay;
    float high = low;
    for (int i = 1; i < count; ++i) {
        const float p = points[i].x * ax + points[i].y * ay;
        low = std::min(low, p);
        high = std::max(high, p);
    }
    return {low, high};
}

// The answer that the count of a rectangle's corners inside the other shape gives: inside with all
// four, overlapping with some; false, setting nothing, with none.
bool CornersDecide(RValue* result, int inside)
{
    if (inside == 0)
        return false;
    RValue_SetNumber(result, inside == 4 ? kInside : kOverlapping);
    return true;
}

float At(RValue* args, int index)
{
    return KKGetFloat(args, index);
}
} // namespace

void F_PointInRectangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float px = At(args, 0), py = At(args, 1);
    const float x1 = At(args, 2), y1 = At(args, 3), x2 = At(args, 4), y2 = At(args, 5);
    RValue_SetNumber(result, InRange(px, x1, x2) && InRange(py, y1, y2) ? 1.0 : 0.0);
}

void F_PointInTriangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool inside = Geometry_PointInTriangle(At(args, 0), At(args, 1), At(args, 2), At(args, 3), At(args, 4),
                                                 At(args, 5), At(args, 6), At(args, 7));
    RValue_SetNumber(result, inside ? 1.0 : 0.0);
}

// The squared distance in 32-bit floats, its root taken in double and narrowed again.
void F_PointInCircle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float dx = At(args, 0) - At(args, 2);
    const float dy = At(args, 1) - At(args, 3);
    const float squared = dx * dx + dy * dy;
    const auto distance = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    RValue_SetNumber(result, At(args, 4) >= distance ? 1.0 : 0.0);
}

// Either rectangle's corners may come in any order; the closed ranges decide.
void F_RectangleInRectangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float sx1 = std::min(At(args, 0), At(args, 2)), sx2 = std::max(At(args, 0), At(args, 2));
    const float sy1 = std::min(At(args, 1), At(args, 3)), sy2 = std::max(At(args, 1), At(args, 3));
    const float dx1 = std::min(At(args, 4), At(args, 6)), dx2 = std::max(At(args, 4), At(args, 6));
    const float dy1 = std::min(At(args, 5), At(args, 7)), dy2 = std::max(At(args, 5), At(args, 7));
    Point corners[4];
    Corners(sx1, sy1, sx2, sy2, corners);
    int inside = 0;
    for (const Point& corner : corners)
        if (InRange(corner.x, dx1, dx2) && InRange(corner.y, dy1, dy2))
            ++inside;
    if (CornersDecide(result, inside))
        return;
    const bool xOverlap = sx1 <= dx2 && dx1 <= sx2;
    const bool yOverlap = sy1 <= dy2 && dy1 <= sy2;
    RValue_SetNumber(result, xOverlap && yOverlap ? kOverlapping : kApart);
}

// Corners first; with none inside, a separating-axis test in which touching counts as apart.
void F_RectangleInTriangle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Point rectangle[4];
    Corners(At(args, 0), At(args, 1), At(args, 2), At(args, 3), rectangle);
    const Point triangle[3] = {{At(args, 4), At(args, 5)}, {At(args, 6), At(args, 7)}, {At(args, 8), At(args, 9)}};
    int inside = 0;
    for (const Point& corner : rectangle)
        if (Geometry_PointInTriangle(corner.x, corner.y, triangle[0].x, triangle[0].y, triangle[1].x, triangle[1].y,
                                     triangle[2].x, triangle[2].y))
            ++inside;
    if (CornersDecide(result, inside))
        return;
    Point axes[5] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        const Point& p = triangle[i];
        const Point& q = triangle[(i + 1) % 3];
        axes[2 + i] = {p.y - q.y, q.x - p.x};
    }
    for (const Point& axis : axes) {
        const auto [triangleLow, triangleHigh] = Project(triangle, 3, axis.x, axis.y);
        const auto [rectangleLow, rectangleHigh] = Project(rectangle, 4, axis.x, axis.y);
        if (triangleLow >= rectangleHigh || rectangleLow >= triangleHigh) {
            RValue_SetNumber(result, kApart);
            return;
        }
    }
    RValue_SetNumber(result, kOverlapping);
}

void F_RectangleInCircle(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float sx1 = At(args, 0), sy1 = At(args, 1), sx2 = At(args, 2), sy2 = At(args, 3);
    const float cx = At(args, 4), cy = At(args, 5), radius = At(args, 6);
    const float r2 = radius * radius;
    const float nx = std::min(sx2, std::max(sx1, cx)) - cx;
    const float ny = std::min(sy2, std::max(sy1, cy)) - cy;
    if (r2 < nx * nx + ny * ny) {
        RValue_SetNumber(result, kApart);
        return;
    }
    Point corners[4];
    Corners(sx1, sy1, sx2, sy2, corners);
    bool all = true;
    for (const Point& corner : corners) {
        const float dx = corner.x - cx;
        const float dy = corner.y - cy;
        all = all && r2 >= dx * dx + dy * dy;
    }
    RValue_SetNumber(result, all ? kInside : kOverlapping);
}
