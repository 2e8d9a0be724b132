#pragma once
// What the gesture recognisers share: window points, the event queue, the target hit test, the
// recogniser base with the active list, and the touch records that the two-finger detectors read.

#include "Files/IO/IO_Gesture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace gesture {
constexpr int32_t kFingers = 10;
constexpr double kMicroseconds = 1000000.0;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct QueuedEvent {
    int32_t code;
    int32_t map;
    std::vector<int32_t> targets;
};
std::vector<QueuedEvent>& Queue();

bool FingerDown(int32_t finger);
Point FingerPosition(int32_t finger);
// Pixels to inches on each axis, by the display's dots per inch.
float InchesX(float pixels);
float InchesY(float pixels);
// A pixel vector's length in inches.
float Inches(int32_t dx, int32_t dy);

// Room and GUI coordinates of a window point.
Point RoomPoint(float x, float y);
struct GuiPoint {
    float x, y;
};
GuiPoint GuiOf(float x, float y);

// The instances of objects with gesture event `subtype` whose collision shape holds the window point.
void FindTargets(int32_t subtype, Point raw, std::vector<int32_t>& targets, bool accumulate);

class CGesture {
public:
    virtual ~CGesture() = default;
    virtual void Process(int64_t now) = 0;
    virtual bool UsesFinger(int32_t finger) const = 0;
    virtual bool UsesTouch(int32_t) const { return false; }
    virtual int32_t FingerCount() const { return 1; }

    void Finish() { state = -1; }

    int32_t id;
    std::vector<int32_t> targets;
    int32_t state = -2;
    int64_t startTime = 0;
    int64_t lastUpdateTime = 0;

protected:
    CGesture();
};
std::vector<std::unique_ptr<CGesture>>& ActiveGestures();

// A timed sample of a finger: window pixels, inches, and the velocity since the sample before.
struct TouchSample {
    int64_t time = 0;
    int32_t x = 0;
    int32_t y = 0;
    float inchX = 0.0f;
    float inchY = 0.0f;
    float velocityX = 0.0f;
    float velocityY = 0.0f;
};

// A finger on the surface from its press until the step after its release, with a ring of its
// latest samples (at most 63: writing into a full ring drops the oldest).
struct TouchRecord {
    static constexpr int32_t kRing = 64;

    void Append(int64_t time, Point at);
    const TouchSample& Latest() const { return ring[(head + kRing - 1) % kRing]; }
    // The sample before slot index i, or null when i holds the oldest.
    const TouchSample* Before(int32_t index) const;
    int32_t LatestIndex() const { return (head + kRing - 1) % kRing; }

    int32_t finger = 0;
    int32_t id = 0;
    TouchSample start;
    std::array<TouchSample, kRing> ring{};
    int32_t head = 0;
    int32_t tail = 0;
    bool ended = false;
    int64_t endTime = -1;
};

// Follows the fingers: ends the records of released fingers, drops those ended a step ago,
// samples held fingers and opens records for new ones.
void TrackTouches(int64_t now);
const TouchRecord* FindTouch(int32_t id);
const std::vector<TouchRecord>& Touches();
void ClearTouches();

// Start pinch and rotate recognisers for the pairs of touch records that qualify.
void DetectPinches(int64_t now);
void DetectRotations(int64_t now);
} // namespace gesture
