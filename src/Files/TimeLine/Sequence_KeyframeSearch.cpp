/*
 * Works out which keyframes a playing head meets in one step. Keyframes_FindInRange cuts the step
 * into one or two straight intervals according to the loop mode, and Keyframes_SearchInterval
 * resolves each by binary search, which needs keyframes sorted by frame. Pair 0 holds the straight
 * move or the part before a wrap or bounce, pair 1 the part after it.
 */
#include "Files/TimeLine/Sequence_KeyframeSearch.h"

#include "Files/TimeLine/Sequence_Keyframe.h"

namespace {
// Below 99 % of one step's movement, a ping-pong head is taken to have bounced.
constexpr float kBounceFraction = 0.99f;

// The largest index whose frame is at or before x (before x when not inclusive); 0 when none is.
int32_t LastIndexUpTo(const KeyframeView& view, float x, bool inclusive)
{
    // Index 0 is never required to qualify, so callers must check a result of 0 themselves. For
    // frames 0, 10, 20, 30 and x = 15, probe 2 lowers high to 2, probe 1 raises low to 1, and 1 is
    // returned.
    uint32_t low = 0;
    uint32_t high = static_cast<uint32_t>(view.count);
    uint32_t probe = high / 2;
    if (view.count <= 1)
        return 0;
    for (;;) {
        const float frame = view.at(view.keyframes, static_cast<int32_t>(probe))->frame;
        if (inclusive ? frame <= x : frame < x)
            low = probe;
        else
            high = probe;
        const uint32_t next = (low + high) / 2;
        if (next == low)
            return static_cast<int32_t>(low);
        probe = next;
    }
}

float EndOf(const CKeyframeBase* keyframe)
{
    return keyframe->frame + keyframe->length;
}
} // namespace

bool Keyframes_SearchInterval(const KeyframeView& view, float a, float b, int32_t* first, int32_t* last,
                              float direction, bool includeEnd, float limit)
{
    if (view.count <= 0)
        return false;
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    // For a backward move the pair is swapped, so first is the keyframe the head meets first.
    const bool reversed = a > b;
    // The end the head moves towards is left out, so a frame where two steps join counts once: in
    // 0 to 5, then 5 to 10, frame 5 belongs to the second. includeEnd takes it in at the
    // sequence's limit or at 0.
    bool loIncluded = true;
    bool hiIncluded = true;
    if (direction > 0.0f)
        hiIncluded = includeEnd && hi == limit;
    else
        loIncluded = includeEnd && lo == 0.0f;

    const float firstFrame = view.at(view.keyframes, 0)->frame;
    if (hiIncluded ? firstFrame > hi : firstFrame >= hi)
        return false;
    const CKeyframeBase* lastKeyframe = view.at(view.keyframes, view.count - 1);
    // A stretched last keyframe has no end to be past.
    if (!lastKeyframe->stretch) {
        const float end = EndOf(lastKeyframe);
        if (lo > end || (!loIncluded && end == lo))
            return false;
    }

    // A keyframe that started before lo but still runs there counts.
    int32_t i = LastIndexUpTo(view, lo, true);
    const float end = EndOf(view.at(view.keyframes, i));
    if (lo > end || (!loIncluded && end == lo))
        ++i;
    const int32_t j = LastIndexUpTo(view, hi, hiIncluded);
    // Catches an interval inside a gap: with keyframes at 0 and 20, both of length 5, the range 10
    // to 15 gives i = 1 and j = 0.
    if (j < i)
        return false;
    *first = reversed ? j : i;
    *last = reversed ? i : j;
    return true;
}

bool Keyframes_FindInRange(const KeyframeView& view, int32_t loopMode, float rate, float length, float from, float to,
                           float direction, int32_t first[2], int32_t last[2], bool includeEnd, bool wrapped)
{
    first[0] = first[1] = last[0] = last[1] = -1;
    auto search = [&](int32_t pair, float a, float b, float dir, bool flag, float limit) {
        return Keyframes_SearchInterval(view, a, b, &first[pair], &last[pair], dir, flag, limit);
    };
    bool found = false;
    switch (loopMode) {
    case SEQUENCE_PLAY_ONCE:
        return search(0, from, to, direction, includeEnd, length);
    case SEQUENCE_LOOP:
        if (direction > 0.0f) {
            if (!wrapped && from <= to)
                return search(0, from, to, direction, includeEnd, length);
            // A step from 55 to 5 in a length of 60 becomes 55 to 60 and 0 to 5. With includeEnd,
            // a head starting at the end was counted by the step that reached it, so the first
            // part is skipped.
            if (!(includeEnd && from == length))
                found = search(0, from, length, direction, includeEnd, length);
            // The non-short-circuit |= makes sure pair 1 is searched even when pair 0 found
            // something.
            found |= search(1, 0.0f, to, direction, includeEnd, length);
        } else {
            if (!wrapped && to <= from)
                return search(0, from, to, direction, includeEnd, length);
            if (!(includeEnd && from == 0.0f))
                found = search(0, from, 0.0f, direction, includeEnd, length);
            found |= search(1, length, to, direction, includeEnd, length);
        }
        return found;
    case SEQUENCE_PINGPONG: {
        const float step = rate > 0.0f ? 1.0f / rate : 0.0f;
        if (direction > 0.0f) {
            // direction is the one after any bounce, so a move shorter than nearly a whole step
            // means the head turned. The leg before the turn is searched with the opposite
            // direction, leaving out the turning point, which the second leg then includes.
            if (!wrapped && from <= to && (to - from) >= kBounceFraction * step)
                return search(0, from, to, direction, false, -1.0f);
            // The head bounced at 0.
            if (!(includeEnd && from <= 0.0f))
                found = search(0, from, 0.0f, -direction, false, -1.0f);
            found |= search(1, 0.0f, to, direction, includeEnd, length);
        } else {
            if (!wrapped && to <= from && (from - to) >= kBounceFraction * step)
                return search(0, from, to, direction, false, -1.0f);
            // The head bounced at the end.
            if (!(includeEnd && from >= length))
                found = search(0, from, length, -direction, false, -1.0f);
            found |= search(1, length, to, direction, includeEnd, length);
        }
        return found;
    }
    default:
        return false;
    }
}
