// Touch records: a short timed history of every finger on the surface, for the two-finger detectors.

#include "Files/IO/IO_Gesture_Internal.h"

#include <algorithm>

namespace gesture {
namespace {
// Recognisers refer to records by id, because adding or erasing records moves them within the
// vector.
std::vector<TouchRecord> s_touches;
int32_t s_touchCounter = 0;
} // namespace

void TouchRecord::Append(int64_t time, Point at)
{
    TouchSample& sample = ring[static_cast<size_t>(head)];
    sample = {time, at.x, at.y, InchesX(static_cast<float>(at.x)), InchesY(static_cast<float>(at.y)), 0.0f, 0.0f};
    // Equal head and tail mean an empty ring, which is why one of the 64 slots always stays
    // unused.
    const bool hadSample = head != tail;
    const TouchSample* previous = hadSample ? &ring[static_cast<size_t>((head + kRing - 1) % kRing)] : nullptr;
    head = (head + 1) % kRing;
    if (head == tail)
        tail = (tail + 1) % kRing;
    // The first sample, and one with the same time as its predecessor, keep a velocity of 0.
    // Otherwise a move of 0.2 inch in 10000 microseconds gives 20 inches per second.
    if (previous != nullptr && previous->time != time) {
        const float seconds = static_cast<float>((time - previous->time) / kMicroseconds);
        sample.velocityX = (sample.inchX - previous->inchX) / seconds;
        sample.velocityY = (sample.inchY - previous->inchY) / seconds;
    }
}

const TouchSample* TouchRecord::Before(int32_t index) const
{
    return index == tail ? nullptr : &ring[static_cast<size_t>((index + kRing - 1) % kRing)];
}

void TrackTouches(int64_t now)
{
    // Records marked ended in the previous step go first. A release is thereby visible for exactly
    // one step, in which the two-finger recognisers still find the last positions and can send
    // their end events.
    std::erase_if(s_touches, [](const TouchRecord& touch) { return touch.ended; });
    for (TouchRecord& touch : s_touches) {
        if (!FingerDown(touch.finger)) {
            touch.ended = true;
            touch.endTime = now;
        } else {
            touch.Append(now, FingerPosition(touch.finger));
        }
    }
    for (int32_t finger = 0; finger < kFingers; ++finger) {
        if (!FingerDown(finger) ||
            std::any_of(s_touches.begin(), s_touches.end(), [&](const TouchRecord& t) { return t.finger == finger; }))
            continue;
        TouchRecord touch;
        touch.finger = finger;
        // A finger that is pressed again gets a new id, so a recogniser of the earlier press
        // cannot pick up the new one.
        touch.id = s_touchCounter++;
        touch.Append(now, FingerPosition(finger));
        touch.start = touch.Latest();
        s_touches.push_back(touch);
    }
}

// The pointer is good only until the records change, so it is looked up afresh each step.
const TouchRecord* FindTouch(int32_t id)
{
    const auto found = std::find_if(s_touches.begin(), s_touches.end(), [id](const TouchRecord& t) { return t.id == id; });
    return found != s_touches.end() ? &*found : nullptr;
}

const std::vector<TouchRecord>& Touches()
{
    return s_touches;
}

void ClearTouches()
{
    s_touches.clear();
}
} // namespace gesture
