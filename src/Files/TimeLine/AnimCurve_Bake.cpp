// Baking curve channels into polylines (linear, centripetal Catmull-Rom and cubic bezier) and
// evaluating them.

#include "Files/Base/Console.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// The smooth baker's working list, shared by every bake.
std::vector<CurveBakedPoint> s_scratch;

// The largest finite float, so the first value compared replaces it.
constexpr float kLowestStart = 3.4028235e38f;
// The highest value starts at the smallest positive normal float, not at the most negative one.
constexpr float kHighestStart = 1.1754944e-38f;
// Stands in for a squared distance: 0.0001 gives a root of 0.01 and a knot step of 0.1.
constexpr double kCoincidentDistance = 0.0001;

// Knot distance of the centripetal parametrisation: the square root of the distance.
double KnotStep(const CurveBakedPoint& a, const CurveBakedPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    double d = static_cast<double>(dx * dx + dy * dy);
    // A step of 0 would make the blend weights divide by zero. This happens in every smooth bake,
    // because the end points are doubled.
    if (d == 0.0)
        d = kCoincidentDistance;
    // Points 4 apart have d = 16, whose root is 4, so the step is 2.
    return std::pow(std::sqrt(d), 0.5);
}

// (wa * a + wb * b), kept in single precision like every point of the pyramid.
CurveBakedPoint Blend(double wa, const CurveBakedPoint& a, double wb, const CurveBakedPoint& b)
{
    return {static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y)};
}

float CubicBezier(float p0, float c1, float c2, float p3, float t)
{
    // At t = 0 only p0 remains and at t = 1 only p3; at 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
    const float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * c1 * u * u * t + 3.0f * c2 * u * t * t + t * t * t * p3;
}

// Whether a polyline of (pieces x perPiece + 1) points can be held.
bool FitsPolyline(int64_t pieces, int64_t perPiece)
{
    // Half the 32-bit range leaves room for AddBakedPoint to double its capacity without overflow.
    // With no steps per piece only the closing point is added, which always fits.
    return perPiece <= 0 || pieces * perPiece < std::numeric_limits<int32_t>::max() / 2;
}
} // namespace

void AnimCurve_ScratchReserve(int32_t capacity)
{
    // Clearing keeps the memory already held, so later bakes can reuse it.
    s_scratch.clear();
    if (capacity > 0)
        s_scratch.reserve(static_cast<size_t>(capacity));
}

// The returned pointer holds only until the next call, since growing (1, 2, 4, 8 and so on) may
// move the array.
CurveBakedPoint* CAnimCurveChannel::AddBakedPoint()
{
    CurveBakedPolyline& line = bakedPolyline;
    if (line.count == line.capacity) {
        const int32_t grown = line.capacity == 0 ? 1 : line.capacity * 2;
        line.points = static_cast<CurveBakedPoint*>(
            MemoryManager::ReAlloc(line.points, uint64_t(grown) * sizeof(CurveBakedPoint), __FILE__, __LINE__));
        line.capacity = grown;
    }
    CurveBakedPoint* point = &line.points[line.count++];
    *point = CurveBakedPoint{0.0f, 0.0f};
    return point;
}

void CAnimCurveChannel::BakeBezier()
{
    const int32_t n = pointCount;
    // Returning here leaves the polyline empty: Evaluate then gives 0, and NeedsBake keeps asking
    // for a bake.
    if (n < 2) {
        DebugConsole.Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    // Three points with 4 iterations give 8 steps for each of 2 segments, plus the closing point:
    // 17 in all.
    const int64_t steps = int64_t{2} * iterations;
    if (!FitsPolyline(n - 1, steps))
        return;
    const float dt = 1.0f / static_cast<float>(steps);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const CCurvePoint& p = *points[i];
        const CCurvePoint& q = *points[i + 1];
        // Handles are offsets from their own point, so adding the two gives the absolute control
        // point.
        const float c1x = p.posx + p.outHandleX, c1y = p.value + p.outHandleY;
        const float c2x = q.posx + q.inHandleX, c2y = q.value + q.inHandleY;
        // Stops short of t = 1 because the next segment starts with that same point; the last one
        // is added after the loop.
        for (int64_t s = 0; s < steps; ++s) {
            const float t = static_cast<float>(s) * dt;
            CurveBakedPoint* out = AddBakedPoint();
            out->x = CubicBezier(p.posx, c1x, c2x, q.posx, t);
            out->y = CubicBezier(p.value, c1y, c2y, q.value, t);
        }
    }
    *AddBakedPoint() = {points[n - 1]->posx, points[n - 1]->value};
}

// Each piece between two points is shaped by four: the pair itself and one neighbour on either
// side.
void CAnimCurveChannel::BakeCatmullRom()
{
    const int32_t n = pointCount;
    if (n < 2) {
        DebugConsole.Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    if (!FitsPolyline(n - 1, iterations))
        return;
    AnimCurve_ScratchReserve(n + 2);
    float lo = kLowestStart, hi = kHighestStart;
    for (int32_t i = 0; i < n; ++i) {
        lo = std::min(lo, points[i]->value);
        hi = std::max(hi, points[i]->value);
    }
    // A range of at least 1 avoids dividing by zero on a flat curve and keeps small variations
    // from being magnified. Values from 2 to 6 give a range of 4, so 3 is stored as 0.25.
    const float range = hi - lo > 1.0f ? hi - lo : 1.0f;
    const float scale = 1.0f / range;
    // The values are normalised so that they weigh like the positions in the knot spacing.
    s_scratch.push_back({points[0]->posx, (points[0]->value - lo) * scale});
    for (int32_t i = 0; i < n; ++i)
        s_scratch.push_back({points[i]->posx, (points[i]->value - lo) * scale});
    // With the first and last points doubled the list has n + 2 entries, so the first and last
    // pieces also have a neighbour and index i + 3 stays inside.
    s_scratch.push_back(s_scratch.back());

    for (int32_t i = 0; i + 1 < n; ++i) {
        const CurveBakedPoint p0 = s_scratch[size_t(i)], p1 = s_scratch[size_t(i) + 1];
        const CurveBakedPoint p2 = s_scratch[size_t(i) + 2], p3 = s_scratch[size_t(i) + 3];
        const double t0 = 0.0;
        const double t1 = t0 + KnotStep(p0, p1);
        const double t2 = t1 + KnotStep(p1, p2);
        const double t3 = t2 + KnotStep(p2, p3);
        float prevX = p1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            // Runs from t1 up to but not including t2, which begins the next piece.
            const double t = t1 + j * (t2 - t1) / iterations;
            // Three blends of neighbouring points become two and then one. At t = t1 every level
            // reduces to p1, so the curve passes through its points.
            const CurveBakedPoint a1 = Blend((t1 - t) / (t1 - t0), p0, (t - t0) / (t1 - t0), p1);
            const CurveBakedPoint a2 = Blend((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
            const CurveBakedPoint a3 = Blend((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
            const CurveBakedPoint b1 = Blend((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
            const CurveBakedPoint b2 = Blend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const CurveBakedPoint c = Blend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // x never falls back within a piece nor passes its end.
            const float x = std::min(std::max(c.x, prevX), p2.x);
            // Evaluate searches by x and needs it never to fall. The y stored next has the
            // normalisation undone.
            prevX = x;
            *AddBakedPoint() = {x, c.y * range + lo};
        }
    }
    *AddBakedPoint() = {points[n - 1]->posx, points[n - 1]->value};
}

bool CAnimCurveChannel::NeedsBake()
{
    if (bakedPolyline.count == 0)
        return true;
    // While the shared counter has not moved, no point can have changed, so the walk over the
    // points is skipped.
    const auto counter = static_cast<int32_t>(Sequence_GetChangeSerial());
    if (collectedSerial >= counter)
        return false;
    bool changed = false;
    for (int32_t i = 0; i < pointCount && !changed; ++i)
        changed = points[i] != nullptr && points[i]->IsChangedSince(changeSerial);
    // Later calls at this counter value answer false, so a caller told true must bake at once.
    collectedSerial = counter;
    return changed;
}

void CAnimCurveChannel::Bake()
{
    // Only the count is reset; the array is filled again by the new bake.
    bakedPolyline.count = 0;
    if (type == ANIMCURVE_SMOOTH) {
        BakeCatmullRom();
    } else if (type == ANIMCURVE_BEZIER) {
        BakeBezier();
    } else {
        for (int32_t i = 0; i < pointCount; ++i)
            if (points[i] != nullptr)
                *AddBakedPoint() = {points[i]->posx, points[i]->value};
    }
    for (int32_t i = 0; i < pointCount; ++i)
        if (points[i] != nullptr)
            changeSerial = std::max(changeSerial, points[i]->changeSerial);
}

namespace {
// The bake takes a serial of its own: a point changed later gets a higher one, also within the
// same counter value, and so is seen.
void RebakeWhenNeeded(CAnimCurveChannel* channel)
{
    if (channel->NeedsBake()) {
        channel->Bake();
        channel->changeSerial = static_cast<int32_t>(Sequence_NextChangeSerial());
    }
}
} // namespace

float CAnimCurveChannel::Evaluate(float x)
{
    RebakeWhenNeeded(this);
    const int32_t count = bakedPolyline.count;
    const CurveBakedPoint* p = bakedPolyline.points;
    // Too few points for a segment: the single value, or 0 for none.
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return p[0].y;
    x = std::clamp(x, 0.0f, 1.0f);
    // Halves the range until hi is lo + 1, so p[i + 1] always exists. With 5 points and x between
    // p[2] and p[3], i goes 2, 3, 2 and stops there.
    int32_t lo = 0, hi = count - 1;
    int32_t i = hi / 2;
    while (i != lo) {
        if (p[i].x > x)
            hi = i;
        else
            lo = i;
        i = (lo + hi) / 2;
    }
    const CurveBakedPoint& a = p[i];
    const CurveBakedPoint& b = p[i + 1];
    // Two points at the same x would divide by zero below.
    if (a.x == b.x)
        return a.y;
    // An x before the first baked point or after the last one continues the line of the nearest
    // segment.
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

// The points stay the channel's own, and the next bake may overwrite or move them.
const CurveBakedPoint* CAnimCurveChannel::GetBakedPoints(int32_t* count)
{
    RebakeWhenNeeded(this);
    *count = bakedPolyline.count;
    return bakedPolyline.points;
}

void CAnimCurve::SampleChannelInto(CSequenceParameterTrack* track, int32_t curveChannel, int32_t trackChannel,
                                   float start, float span, float scale)
{
    // A missing channel adds no samples.
    if (curveChannel < 0 || curveChannel >= channelCount || channels[curveChannel] == nullptr)
        return;
    int32_t count = 0;
    const CurveBakedPoint* baked = channels[curveChannel]->GetBakedPoints(&count);
    for (int32_t i = 0; i < count; ++i) {
        SequenceSamplePoint* point = track->AddSamplePoint(trackChannel);
        // With start 10 and span 4, a baked x of 0.5 lands at 12; scale acts on the value only.
        point->x = span * baked[i].x + start;
        point->value = scale * baked[i].y;
    }
}
