/*
 * Tests shapes by projecting them onto candidate axes: a single axis without overlap proves them
 * apart. CInstance::GetRotatedBox builds the corners from the mask sprite and the instance's
 * placement, and the Collision_ wrappers pass them to the tests, answering false when there is no
 * sprite. Axes come from EdgeNormal and intervals from ProjectPoints, so both shapes in a test are
 * measured on the same scale.
 */
#include "Files/Object/Object_RotatedBox.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;

// Intervals that only touch count as separated.
bool Separated(AxisRange a, AxisRange b)
{
    return b.min >= a.max || a.min >= b.max;
}

// The range starts from the first point, so n must be at least 1.
AxisRange ProjectPoints(const float* xs, const float* ys, int n, const float axis[2])
{
    AxisRange range{xs[0] * axis[0] + ys[0] * axis[1], xs[0] * axis[0] + ys[0] * axis[1]};
    for (int i = 1; i < n; ++i) {
        const float p = xs[i] * axis[0] + ys[i] * axis[1];
        range.min = std::min(range.min, p);
        range.max = std::max(range.max, p);
    }
    return range;
}

void EdgeNormal(float dx, float dy, float* axis)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero axis projects every point to 0, and Separated calls two such intervals apart.
    // Dividing by zero instead would give NaN, for which Separated is false.
    if (length == 0.0f) {
        axis[0] = axis[1] = 0.0f;
        return;
    }
    // The edge turned a quarter and scaled to length 1: (3, 4) has length 5 and gives (-0.8, 0.6).
    axis[0] = -dy / length;
    axis[1] = dx / length;
}
} // namespace

RotatedBox Rect_Set(float left, float top, float right, float bottom)
{
    return RotatedBox{{left, right, right, left}, {top, top, bottom, bottom}};
}

void RotatedBox_GetFirstAxis(const RotatedBox& box, float axis[2])
{
    EdgeNormal(box.x[1] - box.x[0], box.y[1] - box.y[0], axis);
}

// Two normals are enough because opposite edges of a box are parallel.
void RotatedBox_GetAxes(const RotatedBox& box, float axes[4])
{
    RotatedBox_GetFirstAxis(box, axes);
    EdgeNormal(box.x[2] - box.x[1], box.y[2] - box.y[1], axes + 2);
}

AxisRange RotatedBox_Project(const RotatedBox& box, const float axis[2])
{
    return ProjectPoints(box.x, box.y, 4, axis);
}

AxisRange Line_Project(const float line[4], const float axis[2])
{
    const float xs[2] = {line[0], line[2]};
    const float ys[2] = {line[1], line[3]};
    return ProjectPoints(xs, ys, 2, axis);
}

void Pair_SetMinusOne(float pair[2])
{
    pair[0] = -1.0f;
    pair[1] = -1.0f;
}

bool RotatedBox_Intersects(const RotatedBox& a, const RotatedBox& b)
{
    float axes[8];
    RotatedBox_GetAxes(a, axes);
    RotatedBox_GetAxes(b, axes + 4);
    // Both boxes' axes are needed: two boxes at different angles can overlap on the axes of one
    // and still be apart on an axis of the other.
    for (int i = 0; i < 4; ++i)
        if (Separated(RotatedBox_Project(a, axes + 2 * i), RotatedBox_Project(b, axes + 2 * i)))
            return false;
    return true;
}

bool RotatedBox_IntersectsEllipse(RotatedBox& box, float& cx, float& cy, float rx, float ry)
{
    // With rx 4 and ry 2, k is 0.5: the ellipse's rightmost point, 4 from the centre, ends up 2
    // away, on a circle of radius 2.
    const float k = std::fabs(ry / rx);
    for (float& x : box.x)
        x *= k;
    cx *= k;
    const float radius = std::fabs(ry);
    float axes[4];
    // Taken after the scaling, because squeezing x turns a tilted rectangle into a parallelogram
    // with different edge normals.
    RotatedBox_GetAxes(box, axes);
    for (int i = 0; i < 2; ++i) {
        const AxisRange range = RotatedBox_Project(box, axes + 2 * i);
        const float p = cx * axes[2 * i] + cy * axes[2 * i + 1];
        // The circle covers p - radius to p + radius on the axis, which holds only because the
        // axes have unit length.
        if (p - radius >= range.max || range.min >= p + radius)
            return false;
    }
    return true;
}

bool RotatedBox_IntersectsLine(const RotatedBox& box, float x1, float y1, float x2, float y2)
{
    const float line[4] = {x1, y1, x2, y2};
    float axes[6];
    RotatedBox_GetAxes(box, axes);
    // The line's own normal catches a slanted line that passes a corner while overlapping the box
    // on both box axes.
    EdgeNormal(x2 - x1, y2 - y1, axes + 4);
    for (int i = 0; i < 3; ++i)
        if (Separated(RotatedBox_Project(box, axes + 2 * i), Line_Project(line, axes + 2 * i)))
            return false;
    return true;
}

bool RotatedBox_ContainsPoint(const RotatedBox& box, float x, float y)
{
    float axes[4];
    RotatedBox_GetAxes(box, axes);
    for (int i = 0; i < 2; ++i) {
        const AxisRange range = RotatedBox_Project(box, axes + 2 * i);
        const float p = x * axes[2 * i] + y * axes[2 * i + 1];
        // Phrased as a negated inside test, so a NaN coordinate also counts as outside.
        if (!(range.min < p && p < range.max))
            return false;
    }
    return true;
}

bool Ellipse_ContainsPoint(double left, double top, double right, double bottom, double x, double y)
{
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double hw = (right - left) / 2.0;
    const double hh = (bottom - top) / 2.0;
    const double dx = (x - cx) / hw;
    const double dy = (y - cy) / hh;
    // A point on the rim gives exactly 1 and is inside, unlike in the box tests. A rectangle of
    // zero width or height contains nothing, since the division gives infinity or NaN.
    return dx * dx + dy * dy <= 1.0;
}

bool CInstance::GetRotatedBox(RotatedBox* box) const
{
    const CSprite* sprite = Sprite_Data(MaskSprite());
    if (sprite == nullptr)
        return false;
    const float ox = static_cast<float>(sprite->m_xOrigin);
    const float oy = static_cast<float>(sprite->m_yOrigin);
    // The mask bounds are inclusive, hence the + 1 on the far side: 0 to 15 with origin 0 and
    // scale 1 gives 0 to 16. A negative scale swaps the sides, which the projections tolerate.
    const float l = m_imageXScale * (std::min(sprite->m_bboxLeft, sprite->m_bboxRight) - ox);
    const float r = m_imageXScale * (std::max(sprite->m_bboxLeft, sprite->m_bboxRight) - ox + 1.0f);
    const float t = m_imageYScale * (std::min(sprite->m_bboxTop, sprite->m_bboxBottom) - oy);
    const float b = m_imageYScale * (std::max(sprite->m_bboxTop, sprite->m_bboxBottom) - oy + 1.0f);
    // The sign makes an angle of 90 turn the offset (10, 0) into about (0, -10), towards smaller
    // y.
    const float theta = -m_imageAngle * kPi / 180.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // The half-unit shift puts that 0 to 16 mask at x 100 on 99.5 to 115.5.
    const float px = m_x - 0.5f;
    const float py = m_y - 0.5f;
    const float cornersX[4] = {l, r, r, l};
    const float cornersY[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        box->x[i] = px + c * cornersX[i] - s * cornersY[i];
        box->y[i] = py + s * cornersX[i] + c * cornersY[i];
    }
    return true;
}

bool Collision_RotatedInstances(const CInstance* a, const CInstance* b)
{
    RotatedBox boxA;
    RotatedBox boxB;
    // The order matters: a box is left unset when GetRotatedBox fails, and && keeps it from being
    // read.
    return a->GetRotatedBox(&boxA) && b->GetRotatedBox(&boxB) && RotatedBox_Intersects(boxA, boxB);
}

bool Collision_RotatedRectangle(const CInstance* instance, float x1, float y1, float x2, float y2)
{
    RotatedBox box;
    // The corners may come in either order, as reversed ones only flip the signs of the axes.
    return instance->GetRotatedBox(&box) && RotatedBox_Intersects(box, Rect_Set(x1, y1, x2, y2));
}

bool Collision_RotatedEllipse(const CInstance* instance, float x1, float y1, float x2, float y2)
{
    RotatedBox box;
    if (!instance->GetRotatedBox(&box))
        return false;
    const float rx = std::fabs(x1 - x2) / 2.0f;
    const float ry = std::fabs(y2 - y1) / 2.0f;
    // A flat ellipse is its rectangle; the scaling below would divide by zero.
    if (rx == 0.0f || ry == 0.0f)
        return RotatedBox_Intersects(box, Rect_Set(x1, y1, x2, y2));
    float cx = (x1 + x2) / 2.0f;
    float cy = (y1 + y2) / 2.0f;
    return RotatedBox_IntersectsEllipse(box, cx, cy, rx, ry);
}

bool Collision_RotatedLine(const CInstance* instance, float x1, float y1, float x2, float y2)
{
    RotatedBox box;
    return instance->GetRotatedBox(&box) && RotatedBox_IntersectsLine(box, x1, y1, x2, y2);
}

bool Collision_RotatedPoint(const CInstance* instance, float x, float y)
{
    RotatedBox box;
    return instance->GetRotatedBox(&box) && RotatedBox_ContainsPoint(box, x, y);
}
