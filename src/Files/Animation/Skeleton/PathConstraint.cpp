// Path constraints: the bones are placed one after another along the cubic Bézier curves of the
// path attachment that the target slot shows, a distance apart, and turned along the path (its
// tangent) or towards the next bone's place (a chain).

#include "Files/Animation/Skeleton/Skeleton.h"

#include "Files/Animation/Skeleton/SkeletonMath.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {
// Segments per curve over which arc length is measured.
constexpr int kSegments = 10;

// One cubic Bézier: end points (x1, y1) and (x2, y2), with the handles cx1, cy1 and cx2, cy2
// between them. At weighs the four by the Bernstein polynomials, so t = 0 gives the start exactly
// and t = 1 the end.
struct Curve {
    float x1, y1, cx1, cy1, cx2, cy2, x2, y2;

    void At(float t, float& x, float& y) const
    {
        const float u = 1 - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        x = x1 * w0 + cx1 * w1 + cx2 * w2 + x2 * w3;
        y = y1 * w0 + cy1 * w1 + cy2 * w2 + y2 * w3;
    }
    // The direction of travel at t, in radians.
    float Tangent(float t) const
    {
        const float u = 1 - t;
        // The derivative of the polynomial in At. It vanishes where a handle lies on its end
        // point, as at t = 0 when the first handle equals the start; atan2 would then have no
        // direction to work with, so the chord from start to end stands in.
        const float dx = 3 * u * u * (cx1 - x1) + 6 * u * t * (cx2 - cx1) + 3 * t * t * (x2 - cx2);
        const float dy = 3 * u * u * (cy1 - y1) + 6 * u * t * (cy2 - cy1) + 3 * t * t * (y2 - cy2);
        if (dx == 0 && dy == 0)
            return std::atan2(y2 - y1, x2 - x1);
        return std::atan2(dy, dx);
    }
    // Cumulative lengths of its segments, kSegments of them.
    void SegmentLengths(float* out) const
    {
        // Sums straight chords between evenly spaced values of t, which approximates the arc
        // length from slightly below. The caller must provide room for kSegments floats; the last
        // one is the length of the whole curve.
        float lastX = x1, lastY = y1, total = 0;
        for (int i = 1; i <= kSegments; ++i) {
            float x = 0, y = 0;
            At(static_cast<float>(i) / kSegments, x, y);
            total += std::hypot(x - lastX, y - lastY);
            out[i - 1] = total;
            lastX = x;
            lastY = y;
        }
    }
};

struct Place {
    float x, y, angle; // angle in radians
};

// The path's curves in world space, measured either along their arcs (constant speed) or by the
// lengths the path was exported with, each curve's parameter then running evenly over its share.
class WorldPath {
public:
    WorldPath(const std::vector<float>& world, const PathAttachment& path) : m_path(path)
    {
        // Six floats make one path point: incoming handle, the point itself, outgoing handle. A
        // curve runs from one point to the next, using the first's outgoing and the second's
        // incoming handle. On a closed path the modulo leads the last curve back to point 0, so 4
        // points give 4 curves when closed and 3 when open.
        const size_t points = world.size() / 6;
        const size_t curves = path.closed ? points : points - 1;
        m_curves.reserve(curves);
        for (size_t i = 0; i < curves; ++i) {
            const size_t from = i * 6, to = ((i + 1) % points) * 6;
            m_curves.push_back({world[from + 2], world[from + 3], world[from + 4], world[from + 5], world[to],
                                world[to + 1], world[to + 2], world[to + 3]});
        }
        // Both ways of measuring fill m_ends with running totals rather than single lengths, which
        // is what lets Length read the last entry and At search it by bisection.
        m_ends.resize(curves);
        if (path.constantSpeed) {
            m_segments.resize(curves * kSegments);
            float total = 0;
            for (size_t i = 0; i < curves; ++i) {
                m_curves[i].SegmentLengths(&m_segments[i * kSegments]);
                total += m_segments[i * kSegments + kSegments - 1];
                m_ends[i] = total;
            }
        } else {
            for (size_t i = 0; i < curves; ++i)
                m_ends[i] = path.lengths[i];
        }
    }

    bool Empty() const { return m_curves.empty(); }
    float Length() const { return m_ends.empty() ? 0 : m_ends.back(); }

    Place At(float distance) const
    {
        const float length = Length();
        // A closed path wraps round: with length 100, a distance of 230 becomes 30, and -30 stays
        // -30 after fmod and is lifted to 70. An open path is instead extended in a straight line
        // at either end, so bones pushed past it keep their spacing.
        if (m_path.closed && length > 0) {
            distance = std::fmod(distance, length);
            if (distance < 0)
                distance += length;
        } else if (distance < 0) {
            // Before the start, on the line the path leaves its first point along.
            const Curve& first = m_curves.front();
            const float angle = first.Tangent(0);
            return {first.x1 + distance * std::cos(angle), first.y1 + distance * std::sin(angle), angle};
        } else if (distance > length) {
            const Curve& last = m_curves.back();
            const float angle = last.Tangent(1);
            const float beyond = distance - length;
            return {last.x2 + beyond * std::cos(angle), last.y2 + beyond * std::sin(angle), angle};
        }
        // Finds the first curve whose end is not before the distance. With ends 10 and 25,
        // distance 12 falls in curve 1, 2 along from its start at 10, while exactly 10 still
        // belongs to curve 0 at its end. The min keeps the index valid.
        const size_t curve = std::min<size_t>(std::lower_bound(m_ends.begin(), m_ends.end(), distance) - m_ends.begin(),
                                              m_curves.size() - 1);
        const float start = curve > 0 ? m_ends[curve - 1] : 0;
        const float along = distance - start;
        float t = 0;
        if (m_path.constantSpeed) {
            // The same search within the curve's own segments, whose totals start again from 0 for
            // each curve. Halfway through segment 3 gives t = (3 + 0.5) / 10 = 0.35. Zero-length
            // segments would divide by zero, hence the test.
            const float* segments = &m_segments[curve * kSegments];
            const int segment = static_cast<int>(
                std::min<ptrdiff_t>(std::lower_bound(segments, segments + kSegments, along) - segments, kSegments - 1));
            const float segmentStart = segment > 0 ? segments[segment - 1] : 0;
            const float segmentLength = segments[segment] - segmentStart;
            const float within = segmentLength > 0 ? (along - segmentStart) / segmentLength : 0;
            t = (static_cast<float>(segment) + within) / kSegments;
        } else {
            const float span = m_ends[curve] - start;
            t = span > 0 ? along / span : 0;
        }
        t = std::clamp(t, 0.0f, 1.0f);
        Place place{0, 0, m_curves[curve].Tangent(t)};
        m_curves[curve].At(t, place.x, place.y);
        return place;
    }

private:
    // Held by reference, so the attachment must outlive this object; Apply makes a new one each
    // time.
    const PathAttachment& m_path;
    std::vector<Curve> m_curves;
    std::vector<float> m_ends;     // path length at the end of each curve
    std::vector<float> m_segments; // per curve, cumulative lengths of its segments
};
} // namespace

PathConstraint::PathConstraint(const PathConstraintData& constraintData, const Skeleton& skeleton)
    : data(constraintData), target(skeleton.slots[static_cast<size_t>(constraintData.target->index)].get())
{
    for (const BoneData* bone : data.bones)
        bones.push_back(skeleton.bones[static_cast<size_t>(bone->index)].get());
    SetToSetupPose();
}

void PathConstraint::SetToSetupPose()
{
    position = data.position;
    spacing = data.spacing;
    rotateMix = data.rotateMix;
    translateMix = data.translateMix;
}

void PathConstraint::Apply()
{
    // With both mixes at 0, or a slot that shows something other than a path, the bones keep the
    // transforms computed before this step.
    if ((rotateMix == 0 && translateMix == 0) || bones.empty() || target->attachment == nullptr ||
        target->attachment->type != AttachmentType::Path)
        return;
    const auto& path = static_cast<const PathAttachment&>(*target->attachment);
    m_world.resize(static_cast<size_t>(path.worldVerticesLength));
    path.ComputeWorldVertices(*target, 0, path.worldVerticesLength, m_world.data(), 0, 2);
    const WorldPath world(m_world, path);
    if (world.Empty())
        return;

    const bool tangent = data.rotateMode == RotateMode::Tangent;
    const bool scale = data.rotateMode == RotateMode::ChainScale;
    const size_t count = bones.size();
    // Each bone's world length, and the distance from its place to the next one's.
    m_lengths.resize(count);
    m_spaces.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Bone& bone = *bones[i];
        // Measured from the world x axis as it is before this constraint moves or scales the bone.
        m_lengths[i] = bone.data.length * std::hypot(bone.a, bone.c);
        switch (data.spacingMode) {
        case SpacingMode::Length:
            // Spacing is given in the bone's own units and scaled along with it: length 50 drawn
            // at 100 with spacing 10 gives (50 + 10) * 100 / 50 = 120.
            m_spaces[i] =
                bone.data.length > 0.00001f ? (bone.data.length + spacing) * m_lengths[i] / bone.data.length : 0;
            break;
        case SpacingMode::Fixed:
            m_spaces[i] = spacing;
            break;
        case SpacingMode::Percent:
            m_spaces[i] = spacing * world.Length();
            break;
        }
    }
    float distance = data.positionMode == PositionMode::Percent ? position * world.Length() : position;
    // One place more than there are bones, so that the last bone also has a next place to point at
    // or stretch to.
    m_places.resize((count + 1) * 3);
    for (size_t i = 0; i <= count; ++i) {
        const Place place = world.At(distance);
        m_places[i * 3] = place.x;
        m_places[i * 3 + 1] = place.y;
        m_places[i * 3 + 2] = place.angle;
        if (i < count)
            distance += m_spaces[i];
    }

    const Bone& slotBone = target->bone;
    // A negative determinant means the slot's bone is mirrored, which reverses the sense of
    // rotation, so the offset changes sign with it.
    const float reflect = slotBone.a * slotBone.d - slotBone.b * slotBone.c > 0 ? 1.0f : -1.0f;
    const float offsetRotation = data.offsetRotation * reflect * kDegRad;
    const bool tip = data.rotateMode == RotateMode::Chain && data.offsetRotation == 0;
    // Where the current bone should start. It follows the places on the path, except in tip mode,
    // where it is corrected below to the end of the previous bone.
    float boneX = m_places[0], boneY = m_places[1];
    for (size_t i = 0; i < count; ++i) {
        Bone& bone = *bones[i];
        bone.worldX += (boneX - bone.worldX) * translateMix;
        bone.worldY += (boneY - bone.worldY) * translateMix;
        const float nextX = m_places[(i + 1) * 3], nextY = m_places[(i + 1) * 3 + 1];
        const float dx = nextX - boneX, dy = nextY - boneY;
        if (scale && m_lengths[i] > 0.00001f) {
            // Stretches the x axis alone, leaving the bone's thickness as it is. A gap of 30 for a
            // length of 20 at mix 0.5 gives (1.5 - 1) * 0.5 + 1 = 1.25.
            const float factor = (std::hypot(dx, dy) / m_lengths[i] - 1) * rotateMix + 1;
            bone.a *= factor;
            bone.c *= factor;
        }
        boneX = nextX;
        boneY = nextY;
        // Tangent mode takes the path's direction at the bone's own place. The others aim at the
        // next place, but with zero spacing both places coincide and dx, dy give no direction, so
        // the path's angle there is used.
        if (rotateMix != 0) {
            float angle = 0;
            if (tangent)
                angle = m_places[i * 3 + 2];
            else if (m_spaces[i] == 0)
                angle = m_places[(i + 1) * 3 + 2];
            else
                angle = std::atan2(dy, dx);
            float turn = angle - std::atan2(bone.c, bone.a);
            if (tip) {
                // The next bone starts where this one's tip ends up, as far as it turns.
                const float cosine = std::cos(turn), sine = std::sin(turn), length = bone.data.length;
                // boneX already holds the next place, that is this start plus dx. At mix 1 the dx
                // cancels and leaves this start plus the turned bone's tip, so the chain stays
                // joined; at mix 0 the next place stands.
                boneX += (length * (cosine * bone.a - sine * bone.c) - dx) * rotateMix;
                boneY += (length * (sine * bone.a + cosine * bone.c) - dy) * rotateMix;
            } else {
                turn += offsetRotation;
            }
            // Wrapped before the mix is applied, so that a partial mix goes part of the short way
            // rather than of a longer turn.
            bone.RotateWorld(WrapDegrees(turn / kDegRad) * rotateMix);
        }
        // The matrix was changed directly, so the applied values are derived again from it; later
        // constraints such as inverse kinematics start from those.
        bone.UpdateAppliedTransform();
    }
}

} // namespace skel
