// Pinch and rotate: two-finger recognisers started by detectors that read the touch records.

#include "Files/IO/IO_Gesture_Internal.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <cmath>
#include <span>
#include <numbers>

namespace gesture {
namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegreesPerRadian = 57.2957763671875f;
constexpr float kOppositeMotionCos = 0.70710678f; // cos 45 degrees
// A finger whose net movement is shorter than this counts as resting in the pinch test.
constexpr float kStill = 0.001f;                  // inches

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float Length() const { return std::sqrt(x * x + y * y); }
    // A zero vector stays zero instead of dividing by zero, so its dot products are 0 and pass no
    // direction test with the default angles.
    Vector Unit() const
    {
        const float length = Length();
        return length > 0.0f ? Vector{x / length, y / length} : Vector{};
    }
    float Dot(Vector other) const { return x * other.x + y * other.y; }
};

Vector InchesBetween(const TouchSample& from, const TouchSample& to)
{
    return {to.inchX - from.inchX, to.inchY - from.inchY};
}

// The vector's angle as the two-finger gestures measure it: from the y axis, 0 to 2 pi.
float AngleOf(Vector v)
{
    // Along +y the angle is 0 and along +x it is pi/2; acos cannot tell left from right, so for
    // negative x the result is mirrored, giving 3 pi/2 along -x. The vector must not have zero
    // length, which callers check first.
    const float angle = std::acos(v.y / v.Length());
    return v.x < 0.0f ? 2.0f * kPi - angle : angle;
}

float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

// The two fingers of a pinch or rotate, as the touch records last saw them.
struct FingerPair {
    const TouchRecord* a;
    const TouchRecord* b;
    // A missing record counts as a lifted finger, so Begin and Follow run only with two live
    // records, while End may get null pointers.
    bool Ending() const { return a == nullptr || b == nullptr || a->ended || b->ended; }
    bool Moved() const
    {
        // Compares the last two samples in whole pixels; a record with a single sample has not
        // moved.
        const auto moved = [](const TouchRecord* touch) {
            const TouchSample* before = touch->Before(touch->LatestIndex());
            return before != nullptr && (before->x != touch->Latest().x || before->y != touch->Latest().y);
        };
        return moved(a) || moved(b);
    }
    Vector Between() const { return InchesBetween(a->Latest(), b->Latest()); }
};

class CTwoFingerGesture : public CGesture {
public:
    // While the pair is active this keeps Gesture_Step from starting a one-finger gesture for
    // either finger.
    bool UsesFinger(int32_t finger) const override
    {
        const TouchRecord* a = FindTouch(touchA);
        const TouchRecord* b = FindTouch(touchB);
        return (a != nullptr && a->finger == finger) || (b != nullptr && b->finger == finger);
    }
    bool UsesTouch(int32_t touch) const override { return touch == touchA || touch == touchB; }
    int32_t FingerCount() const override { return 2; }

    // Starts at the fingers' centre with its targets, follows them each step, ends when one lifts.
    void Process(int64_t) override
    {
        const FingerPair fingers = Fingers();
        // A finger lifted before the start event was sent ends the gesture silently, so an end
        // event never comes without its start.
        if (state == 0 && fingers.Ending()) {
            Finish();
        } else if (state == 0) {
            // The centre has to be fixed before the targets are searched and before Begin posts,
            // since both use it. It then stays put, and later events go to the instances found at
            // the start even if the fingers move away.
            FixCentre(fingers);
            bool accumulate = false;
            for (int32_t code : TargetCodes()) {
                FindTargets(code, Centre(), targets, accumulate);
                accumulate = true;
            }
            Begin(fingers);
            state = 1;
        } else if (fingers.Ending()) {
            End(fingers);
            Finish();
        } else {
            Follow(fingers);
        }
    }

    // Touch record ids, not finger numbers.
    int32_t touchA = 0;
    int32_t touchB = 0;
    float centreX = 0.0f; // the midpoint or pivot, window pixels, fixed at start
    float centreY = 0.0f;

protected:
    // The event codes whose targets the gesture collects at its centre, the first replacing the list.
    virtual std::span<const int32_t> TargetCodes() const = 0;
    virtual void Begin(const FingerPair& fingers) = 0;
    virtual void End(const FingerPair& fingers) = 0;
    virtual void Follow(const FingerPair& fingers) = 0;

    FingerPair Fingers() const { return {FindTouch(touchA), FindTouch(touchB)}; }

    void FixCentre(const FingerPair& fingers)
    {
        // Fingers at x 100 and 301 give 200.5. The event keys carry the half pixel, while Centre
        // cuts it to 200 for the hit test.
        centreX = (static_cast<float>(fingers.a->Latest().x) + static_cast<float>(fingers.b->Latest().x)) / 2.0f;
        centreY = (static_cast<float>(fingers.a->Latest().y) + static_cast<float>(fingers.b->Latest().y)) / 2.0f;
    }
    Point Centre() const { return {static_cast<int32_t>(centreX), static_cast<int32_t>(centreY)}; }

    // Queues the event with the 15 keys of both fingers, the centre under its own names and the
    // two measures.
    void Post(int32_t code, const FingerPair& fingers, const char* centre, const char* relativeKey, double relative,
              const char* absoluteKey, double absolute) const
    {
        const int32_t map = CreateDsMap(0);
        if (CDS_Map* entries = GetDsMap(map)) {
            const auto add = [entries](const std::string& key, double value) {
                entries->AddStringKey(key.c_str(), value, nullptr);
            };
            add("gesture", id);
            // A record that is already gone is reported as finger -1 with a raw position of 0, 0.
            add("touch1", fingers.a != nullptr ? fingers.a->finger : -1);
            add("touch2", fingers.b != nullptr ? fingers.b->finger : -1);
            const TouchRecord* records[] = {fingers.a, fingers.b};
            for (int i = 0; i < 2; ++i) {
                const std::string n = std::to_string(i + 1);
                const float x = records[i] != nullptr ? static_cast<float>(records[i]->Latest().x) : 0.0f;
                const float y = records[i] != nullptr ? static_cast<float>(records[i]->Latest().y) : 0.0f;
                const Point room = RoomPoint(x, y);
                const GuiPoint gui = GuiOf(x, y);
                add("posX" + n, room.x);
                add("posY" + n, room.y);
                add("rawposX" + n, x);
                add("rawposY" + n, y);
                add("guiposX" + n, gui.x);
                add("guiposY" + n, gui.y);
            }
            const Point room = RoomPoint(centreX, centreY);
            const GuiPoint gui = GuiOf(centreX, centreY);
            // The centre's name is built into the keys: "pivot" gives pivotX, rawpivotX and
            // guipivotX, "midpoint" gives midpointX and so on.
            const std::string name = centre;
            add(name + "X", room.x);
            add(name + "Y", room.y);
            add("raw" + name + "X", centreX);
            add("raw" + name + "Y", centreY);
            add("gui" + name + "X", gui.x);
            add("gui" + name + "Y", gui.y);
            add(relativeKey, relative);
            add(absoluteKey, absolute);
        }
        Queue().push_back({code, map, targets});
    }
};

class CGesturePinch final : public CTwoFingerGesture {
protected:
    std::span<const int32_t> TargetCodes() const override
    {
        static constexpr int32_t kCodes[] = {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START,
                                             GESTURE_PINCH_END};
        return kCodes;
    }
    void Begin(const FingerPair& fingers) override
    {
        // Both distances start equal, so the first change is measured against the spacing at the
        // start.
        startDistance = lastDistance = fingers.Between().Length();
        PostScales(GESTURE_PINCH_START, fingers, 1.0, 1.0);
    }
    void End(const FingerPair& fingers) override { PostScales(GESTURE_PINCH_END, fingers, 1.0, 1.0); }
    void Follow(const FingerPair& fingers) override
    {
        // Without motion there is no event, and a last distance of 0 cannot serve as a divisor.
        if (!fingers.Moved() || lastDistance <= 0.0f)
            return;
        const float distance = fingers.Between().Length();
        // Relative compares with the last measured distance, absolute with the start. Starting 2
        // inches apart and going from 2.5 to 3 gives 1.2 and 1.5, sent as a pinch out; a relative
        // scale of exactly 1 sends nothing.
        const float relative = distance / lastDistance;
        lastDistance = distance;
        const float absolute = startDistance > 0.0f ? distance / startDistance : 1.0f;
        if (relative > 1.0f)
            PostScales(GESTURE_PINCH_OUT, fingers, relative, absolute);
        else if (relative < 1.0f)
            PostScales(GESTURE_PINCH_IN, fingers, relative, absolute);
    }

private:
    void PostScales(int32_t code, const FingerPair& fingers, double relative, double absolute) const
    {
        Post(code, fingers, "midpoint", "relativescale", relative, "absolutescale", absolute);
    }

    float startDistance = 0.0f;
    float lastDistance = 0.0f;
};

class CGestureRotate final : public CTwoFingerGesture {
protected:
    std::span<const int32_t> TargetCodes() const override
    {
        static constexpr int32_t kCodes[] = {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END};
        return kCodes;
    }
    void Begin(const FingerPair& fingers) override
    {
        const Vector between = fingers.Between();
        // Fingers on the same spot have no angle between them, so lastAngle keeps its 0.
        if (between.Length() > 0.0f)
            lastAngle = AngleOf(between);
        PostAngles(GESTURE_ROTATE_START, fingers, 0.0, 0.0);
    }
    void End(const FingerPair& fingers) override
    {
        // The end event reports no further turn but repeats the total reached so far, in degrees.
        PostAngles(GESTURE_ROTATE_END, fingers, 0.0, accumulated * kDegreesPerRadian);
    }
    void Follow(const FingerPair& fingers) override
    {
        const Vector between = fingers.Between();
        // Coinciding fingers give no direction; the step is skipped and lastAngle kept for the
        // next one.
        if (between.Length() == 0.0f)
            return;
        const float angle = AngleOf(between);
        // Spreading or closing the fingers along the same line leaves the angle as it was and
        // sends no rotation.
        if (angle == lastAngle)
            return;
        float delta = angle - lastAngle;
        if (delta > kPi)
            delta -= 2.0f * kPi;
        accumulated += delta;
        lastAngle = angle;
        PostAngles(GESTURE_ROTATING, fingers, delta * kDegreesPerRadian, accumulated * kDegreesPerRadian);
    }

private:
    void PostAngles(int32_t code, const FingerPair& fingers, double relative, double absolute) const
    {
        Post(code, fingers, "pivot", "relativeangle", relative, "absoluteangle", absolute);
    }

    // Both angles are kept in radians and converted only when an event is posted.
    float lastAngle = 0.0f;
    float accumulated = 0.0f;
};

// A pair already served by a recogniser of the kind, or split by another two-finger recogniser.
template <typename Kind> bool PairTaken(const TouchRecord& a, const TouchRecord& b)
{
    for (const auto& gesture : ActiveGestures()) {
        const bool usesA = gesture->UsesTouch(a.id), usesB = gesture->UsesTouch(b.id);
        // A pinch and a rotation may run on the same pair at once, as only a recogniser of the
        // same kind blocks it.
        if (usesA && usesB && dynamic_cast<const Kind*>(gesture.get()) != nullptr)
            return true;
        // With a gesture on touches 1 and 2, the pair 2 and 3 is refused for both kinds, so a
        // finger never serves two different pairs. One-finger recognisers do not count here and
        // can run beside a pinch.
        if (gesture->FingerCount() == 2 && usesA != usesB)
            return true;
    }
    return false;
}

template <typename Kind> void Start(const TouchRecord& a, const TouchRecord& b, int64_t now)
{
    auto gesture = std::make_unique<Kind>();
    gesture->touchA = a.id;
    gesture->touchB = b.id;
    gesture->state = 0;
    gesture->startTime = now;
    gesture->lastUpdateTime = now;
    // The detectors run at the end of a step, so the recogniser sends its start event in the next
    // step, if both fingers are still down.
    ActiveGestures().push_back(std::move(gesture));
}

// Judges each finger by its net path from press to now, so a finger that wandered and came back
// counts as unmoved.
bool PinchQualifies(const TouchRecord& a, const TouchRecord& b)
{
    const Vector da = InchesBetween(a.start, a.Latest());
    const Vector db = InchesBetween(b.start, b.Latest());
    const float limit = g_GestureSettings.pinchDistance * g_GestureSettings.pinchDistance;
    // Squared lengths are compared to spare the square roots. At least one finger must have gone
    // further than pinchDistance, 9.6 pixels at 96 dots per inch by default.
    if (!(da.Dot(da) > limit) && !(db.Dot(db) > limit))
        return false;
    // Points from a to b, so a positive ta means a moves towards b. For b the direction is
    // reversed, which gives tb the same meaning.
    const Vector n = InchesBetween(a.Latest(), b.Latest()).Unit();
    const float towards = std::cos(Radians(g_GestureSettings.pinchAngleTowards));
    const float away = std::cos(Radians(g_GestureSettings.pinchAngleAway));
    // With the default 45 degrees the limit is about 0.707 both ways: a finger qualifies when it
    // moves within 45 degrees of the line, towards the other finger or away from it.
    const auto qualifies = [&](float t) { return t > towards || t < -away; };
    const float ta = da.Unit().Dot(n);
    const float tb = db.Unit().Dot(Vector{-n.x, -n.y});
    const bool stillA = da.Length() < kStill, stillB = db.Length() < kStill;
    // With one finger resting, the moving one alone decides.
    if (stillA)
        return stillB ? qualifies(ta) : qualifies(tb);
    if (stillB)
        return qualifies(ta);
    // When both move, their directions must differ by more than 135 degrees and one must follow
    // the line. With b to the right of a, a moving right and b moving left give a dot product of
    // -1 and ta = tb = 1, a pinch. Two fingers sliding the same way are refused.
    return da.Unit().Dot(db.Unit()) < -kOppositeMotionCos && (qualifies(ta) || qualifies(tb));
}

// Walks both histories back over the rotate time, summing the turn of the line between the
// fingers while it keeps one direction. The turn counts only when the walk reached a pair of samples
// older than the window (the histories cover the whole rotate time); samples of one step share
// their time, which almost never falls on the window's start exactly.
bool RotationQualifies(const TouchRecord& a, const TouchRecord& b, int64_t now)
{
    const int64_t windowStart = now - g_GestureSettings.rotateTime;
    int32_t ia = a.LatestIndex(), ib = b.LatestIndex();
    float sum = 0.0f, previous = 0.0f;
    bool first = true;
    int64_t oldest = now;
    for (;;) {
        const TouchSample& sa = a.ring[static_cast<size_t>(ia)];
        const TouchSample& sb = b.ring[static_cast<size_t>(ib)];
        // Set before the test that leaves the loop, so that reaching a pair older than the window
        // is recorded and the final check can pass.
        oldest = std::min(sa.time, sb.time);
        if (sa.time < windowStart && sb.time < windowStart)
            break;
        const Vector between = InchesBetween(sa, sb);
        // Samples in which the fingers coincide have no angle and are passed over; the next
        // difference spans the gap.
        if (between.Length() > 0.0f) {
            const float angle = AngleOf(between);
            // The newest usable pair only supplies the angle to compare with.
            if (first) {
                first = false;
            } else {
                float difference = angle - previous;
                if (difference > kPi)
                    difference -= 2.0f * kPi;
                const float next = sum + difference;
                // Only a change of sign in the running sum ends the walk: 3 degrees followed by -1
                // leaves 2 and goes on, while 3 followed by -4 would give -1 and stops it.
                // Stopping inside the window leaves oldest too recent, so the pair is refused.
                if ((next > 0.0f && sum < 0.0f) || (next < 0.0f && sum > 0.0f))
                    break;
                sum = next;
            }
            previous = angle;
        }
        // A finger pressed too recently runs out of samples here and the pair is refused. The 63
        // samples of a full ring span 62 steps, so they cover the default 160000 microseconds when
        // steps are at least about 2.6 milliseconds apart.
        if (a.Before(ia) == nullptr || b.Before(ib) == nullptr)
            break;
        // The finger with the newer sample steps back, and both do when the times match. This
        // keeps the two histories aligned although the fingers went down at different times.
        const bool stepA = sa.time >= sb.time, stepB = sb.time >= sa.time;
        if (stepA)
            ia = (ia + TouchRecord::kRing - 1) % TouchRecord::kRing;
        if (stepB)
            ib = (ib + TouchRecord::kRing - 1) % TouchRecord::kRing;
    }
    // The walk goes from new to old, so the sum has the opposite sign to the real turn; only its
    // size is used. The default 5 degrees are about 0.087 radians.
    return oldest <= windowStart && std::fabs(sum) > Radians(g_GestureSettings.rotateAngle);
}

template <typename Kind, typename Test> void DetectPairs(int64_t now, Test qualifies)
{
    const std::vector<TouchRecord>& touches = Touches();
    // Each pair is looked at once. A recogniser started here is seen by PairTaken for the later
    // pairs of the same call, so with three fingers that all qualify, the earliest pair wins.
    for (size_t i = 0; i < touches.size(); ++i)
        for (size_t j = i + 1; j < touches.size(); ++j) {
            const TouchRecord& a = touches[i];
            const TouchRecord& b = touches[j];
            if (a.ended || b.ended || PairTaken<Kind>(a, b) || !qualifies(a, b))
                continue;
            Start<Kind>(a, b, now);
        }
}
} // namespace

void DetectPinches(int64_t now)
{
    DetectPairs<CGesturePinch>(now, PinchQualifies);
}

void DetectRotations(int64_t now)
{
    DetectPairs<CGestureRotate>(now, [now](const TouchRecord& a, const TouchRecord& b) {
        return RotationQualifies(a, b, now);
    });
}
} // namespace gesture
