#pragma once
// Gestures recognised from the pointer devices (device n is finger n, down while its button 1 is
// held): tap, double tap, drag start, dragging, drag end and flick of one finger, pinch and rotate
// of two, sent as Gesture events (type 13) to the instances under the gesture (subtypes 0 to 12)
// and to every instance whose object has the global form (subtype + 64). Each event carries a ds_map (event_data while it runs) that lives
// until the next step's gesture run.

#include <cstdint>
#include <vector>

struct GestureSettings {
    int64_t dragTime = 160000;       // microseconds
    float dragDistance = 0.1f;       // inches
    float flickSpeed = 2.0f;         // inches per second
    int64_t doubleTapTime = 100000;  // microseconds
    float doubleTapDistance = 0.1f;  // inches
    float pinchDistance = 0.1f;      // inches
    float pinchAngleTowards = 45.0f; // degrees
    float pinchAngleAway = 45.0f;    // degrees
    int64_t rotateTime = 160000;     // microseconds
    float rotateAngle = 5.0f;        // degrees
    bool tapCount = true;
};

extern GestureSettings g_GestureSettings;

enum GestureEventCode : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
};

// Once per step from the mouse phase: runs the recognisers at the clock's time.
void Gesture_Update();
// The same at a given time (microseconds); a game with no gesture events does nothing, for good.
void Gesture_Step(int64_t now);
// Frees the recognisers and the queued events with their maps (shutdown).
void Gesture_Shutdown();

// The events of the last step, in the order they were sent: code and event map id.
struct GestureEvent {
    int32_t code;
    int32_t map;
};
std::vector<GestureEvent> Gesture_LastEvents();
