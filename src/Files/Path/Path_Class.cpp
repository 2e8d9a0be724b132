/*
 * Edits a path's control points and turns them into a measured line from which positions are
 * answered. Edits to the points or settings end in ComputeInternal, which refills m_computed with
 * straight corners or curve points and measures it; adding at the end of an open straight path
 * takes a shorter way. Positions and length come from m_computed alone, so code that alters
 * m_points must recompute before either is read.
 */
#include "Files/Path/Path_Class.h"

#include "Files/GameFile/GameFile_Form.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr int32_t kMaxPrecision = 8;
// Curve pieces are split further only while a leg is longer than 4 pixels.
constexpr float kMinLegSquared = 16.0f;

// The speed is averaged along with the place, so it blends smoothly along a curve too.
PathPoint Midpoint(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

float LegSquared(const PathPoint& a, const PathPoint& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}
} // namespace

bool CPath::LoadFromChunk(const ByteReader& file, uint32_t entryOffset, uint32_t* nameOffset)
{
    ByteReader r = file.At(entryOffset);
    *nameOffset = r.U32();
    m_kind = static_cast<int32_t>(r.U32());
    m_closed = r.U32() != 0;
    m_precision = static_cast<int32_t>(r.U32());
    const int32_t count = r.I32();
    // Each point takes 12 bytes, three 32-bit floats. Dividing what remains, not multiplying the
    // count, cannot overflow, and testing before the resize keeps a wrong count from asking for a
    // huge allocation.
    if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Remaining() / 12) {
        Form_LoadError("path entry at offset %u does not lie in the file", entryOffset);
        return false;
    }
    m_points.resize(static_cast<size_t>(count));
    for (PathPoint& point : m_points) {
        point.x = r.F32();
        point.y = r.F32();
        point.speed = r.F32();
    }
    ComputeInternal();
    return true;
}

void CPath::AddComputed(const PathPoint& point)
{
    m_computed.push_back({point.x, point.y, point.speed, 0.0f});
}

void CPath::ComputeInternal()
{
    m_computed.clear();
    if (m_kind == PATH_KIND_SMOOTH) {
        ComputeSmooth();
    } else if (!m_points.empty()) {
        for (const PathPoint& point : m_points)
            AddComputed(point);
        // The repeated first point gives the closing side a segment of its own: a square of side
        // 10 has 4 control points, 5 computed points and length 40.
        if (m_closed)
            AddComputed(m_points.front());
    }
    m_length = 0.0f;
    MeasureFrom(1);
    if (!m_computed.empty())
        m_computed.front().distance = 0.0f;
}

// m_length must already hold the length up to the point before first. Point 0 has no segment
// leading to it, so a first of 0 is raised to 1.
void CPath::MeasureFrom(size_t first)
{
    for (size_t i = std::max<size_t>(first, 1); i < m_computed.size(); ++i) {
        m_length += std::hypot(m_computed[i].x - m_computed[i - 1].x, m_computed[i].y - m_computed[i - 1].y);
        m_computed[i].distance = m_length;
    }
}

// Builds the curve from pieces that run between the midpoints of neighbouring sides, with the
// shared corner as control point. An open path also gets its two end points, which the pieces do
// not reach.
void CPath::ComputeSmooth()
{
    const int32_t n = GetCount();
    if (n == 0)
        return;
    if (!m_closed)
        AddComputed(m_points.front());
    // An open path of 5 points has 3 pieces, a closed one has 5, with the indices wrapping round.
    // An open path of 1 or 2 points has none and keeps just its ends.
    const int32_t last = m_closed ? n - 1 : n - 3;
    // A stored precision is kept as the game file has it, but the curve is never cut finer than
    // the finest precision a script can set: each step doubles the points.
    const int32_t depth = std::min(m_precision, kMaxPrecision);
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& a = m_points[static_cast<size_t>(i % n)];
        const PathPoint& b = m_points[static_cast<size_t>((i + 1) % n)];
        const PathPoint& c = m_points[static_cast<size_t>((i + 2) % n)];
        AddCurvePoints(depth, Midpoint(a, b), b, Midpoint(b, c));
    }
    if (!m_closed) {
        AddComputed(m_points.back());
    } else if (!m_computed.empty()) {
        // With no curve points (precision 0) there is nothing to close.
        const PathComputedPoint first = m_computed.front();
        m_computed.push_back(first);
    }
}

// Halves a quadratic curve again and again, adding the middle of each part but never its start or
// end. The first half is handled by recursion and the second by the loop, which keeps the points
// in path order. Depth 4 adds at most 15 points.
void CPath::AddCurvePoints(int32_t depth, PathPoint start, PathPoint control, PathPoint end)
{
    while (depth > 0) {
        // The curve at its halfway point: start (0, 0), control (10, 0) and end (10, 10) give
        // (7.5, 2.5).
        const PathPoint middle{(start.x + 2.0f * control.x + end.x) / 4.0f, (start.y + 2.0f * control.y + end.y) / 4.0f,
                               (start.speed + 2.0f * control.speed + end.speed) / 4.0f};
        if (LegSquared(control, start) > kMinLegSquared)
            AddCurvePoints(depth - 1, start, Midpoint(start, control), middle);
        AddComputed(middle);
        // Negated so that a NaN distance also stops the splitting.
        if (!(LegSquared(control, end) > kMinLegSquared))
            return;
        start = middle;
        control = Midpoint(control, end);
        --depth;
    }
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(GetCount(), x, y, speed);
    return GetCount() - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    // An index equal to the count is valid and adds at the end, which AddPoint relies on.
    if (index < 0 || index > GetCount())
        return;
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    // A point added at the end of an open straight path only extends what was computed, as a
    // whole computation would: a path built point by point (a grid's route) stays linear.
    const size_t count = m_points.size();
    // One computed point fewer than control points means that the list matched them one to one
    // before the insertion, so a single segment is missing.
    if (size_t(index) + 1 == count && m_kind != PATH_KIND_SMOOTH && !m_closed && m_computed.size() + 1 == count) {
        AddComputed(m_points.back());
        MeasureFrom(count - 1);
        return;
    }
    ComputeInternal();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= GetCount())
        return;
    m_points[static_cast<size_t>(index)] = {x, y, speed};
    ComputeInternal();
}

void CPath::DeletePoint(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_points.erase(m_points.begin() + index);
    ComputeInternal();
}

// Kind, closed flag and precision stay, and apply to points added later.
void CPath::Clear()
{
    m_points = {};
    m_computed = {};
    m_length = 0.0f;
}

void CPath::Append(const CPath* other)
{
    if (other != nullptr) {
        // The copy allows a path to be appended to itself: a vector must not be given a range of
        // its own elements to insert.
        const std::vector<PathPoint> copy = other->m_points;
        m_points.insert(m_points.end(), copy.begin(), copy.end());
    }
    ComputeInternal();
}

// Takes over the other path's settings and points; other must not be null. The precision is copied
// as stored, without SetPrecision's clamp, and ComputeSmooth caps it when it is used.
void CPath::Assign(const CPath* other)
{
    m_kind = other->m_kind;
    m_closed = other->m_closed;
    m_precision = other->m_precision;
    m_points = other->m_points;
    ComputeInternal();
}

void CPath::SetKind(int32_t kind)
{
    // Any value other than the smooth kind becomes 0, straight.
    m_kind = kind == PATH_KIND_SMOOTH ? kind : 0;
    ComputeInternal();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    ComputeInternal();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    ComputeInternal();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& point : m_points) {
        point.x += dx;
        point.y += dy;
    }
    ComputeInternal();
}

// The centre is taken once before the loop, as moving points would shift it. The transform
// receives a point's offset from the centre and changes it in place.
template <typename Transform> void CPath::AboutCentre(Transform transform)
{
    float cx = 0.0f;
    float cy = 0.0f;
    GetCentre(&cx, &cy);
    for (PathPoint& point : m_points) {
        float x = point.x - cx;
        float y = point.y - cy;
        transform(x, y);
        point.x = x + cx;
        point.y = y + cy;
    }
    ComputeInternal();
}

void CPath::Flip()
{
    AboutCentre([](float&, float& y) { y = -y; });
}

void CPath::Mirror()
{
    AboutCentre([](float& x, float&) { x = -x; });
}

void CPath::Rotate(float degrees)
{
    const float r = degrees * kDegreesToRadians;
    const float c = std::cos(r);
    const float s = std::sin(r);
    AboutCentre([c, s](float& x, float& y) {
        // The new x waits in rx because the next line still needs the old one. At 90 degrees an
        // offset of (10, 0) becomes (0, -10), a counter-clockwise turn where y grows downwards.
        const float rx = c * x + s * y;
        y = c * y - s * x;
        x = rx;
    });
}

void CPath::Scale(float xscale, float yscale)
{
    AboutCentre([xscale, yscale](float& x, float& y) {
        x *= xscale;
        y *= yscale;
    });
}

void CPath::Reverse()
{
    if (GetCount() < 2)
        return;
    std::reverse(m_points.begin(), m_points.end());
    ComputeInternal();
}

void CPath::GetCentre(float* x, float* y) const
{
    // Without points the opposite starting limits cancel out and the centre is (0, 0).
    float minX = 1e8f;
    float minY = 1e8f;
    float maxX = -1e8f;
    float maxY = -1e8f;
    for (const PathPoint& point : m_points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    *x = (minX + maxX) / 2.0f;
    *y = (minY + maxY) / 2.0f;
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    if (m_computed.empty())
        return;
    t = std::clamp(t, 0.0f, 1.0f);
    const PathComputedPoint* point = nullptr;
    // The ends are answered directly, so rounding cannot miss them, and a path of no length never
    // reaches the search by distance.
    if (m_computed.size() == 1 || m_length == 0.0f || t == 0.0f) {
        point = &m_computed.front();
    } else if (t == 1.0f) {
        point = &m_computed.back();
    } else {
        const float d = m_length * t;
        size_t k = 0;
        // With distances 0, 10 and 30 and t = 0.5, d is 15, k stops at 1 and f becomes 0.25. The
        // bound keeps k + 1 inside the list, and >= steps over segments of no length.
        while (k < m_computed.size() - 2 && d >= m_computed[k + 1].distance)
            ++k;
        const PathComputedPoint& a = m_computed[k];
        const PathComputedPoint& b = m_computed[k + 1];
        const float span = b.distance - a.distance;
        // A last segment of no length can still be reached through the loop's bound; its start
        // point is used to avoid dividing by zero.
        if (span == 0.0f) {
            point = &a;
        } else {
            const float f = (d - a.distance) / span;
            *x = a.x + (b.x - a.x) * f;
            *y = a.y + (b.y - a.y) * f;
            *speed = a.speed + (b.speed - a.speed) * f;
            return;
        }
    }
    *x = point->x;
    *y = point->y;
    *speed = point->speed;
}

float CPath::XPosition(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return x;
}

float CPath::YPosition(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return y;
}

float CPath::SpeedPosition(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return speed;
}
