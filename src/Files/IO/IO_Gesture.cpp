/*
 * Turns finger presses, moves and releases into gesture events and runs them on the instances
 * concerned. A new press starts an undecided recogniser, which hands over to a tap or drag
 * recogniser; taps can lead to double taps or drags. Recognisers live in one shared active list
 * and put events with a data map into one shared queue. A step empties the old queue, updates the
 * touch records, runs the recognisers, sends the queued events, removes the finished recognisers
 * and only then looks for new gestures.
 */
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Gesture_Internal.h"

#include "Files/IO/IO_WindowHooks.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventPass.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_OS.h"
#include "Files/Object/Object_Event.h"
#include "Host/Os/Clock.h"

#include <algorithm>
#include <cmath>
#include <memory>

GestureSettings g_GestureSettings;

namespace gesture {
namespace {
int32_t s_gestureCounter = 0;
std::vector<QueuedEvent> s_queue;
std::vector<std::unique_ptr<CGesture>> s_active;

float Dpi(float dpi)
{
    // A display that reports no usable resolution is taken as 96 dots per inch, which also keeps
    // the divisions above zero.
    return dpi > 0.0f ? dpi : 96.0f;
}
} // namespace

std::vector<QueuedEvent>& Queue()
{
    return s_queue;
}

std::vector<std::unique_ptr<CGesture>>& ActiveGestures()
{
    return s_active;
}

CGesture::CGesture() : id(s_gestureCounter++) {}

bool FingerDown(int32_t finger)
{
    return IO_Button_Down(1, finger) != 0;
}

Point FingerPosition(int32_t finger)
{
    return {Input_GetMouseX(static_cast<uint32_t>(finger)), Input_GetMouseY(static_cast<uint32_t>(finger))};
}

float InchesX(float pixels)
{
    return pixels / Dpi(DisplayGetDpiX());
}

float InchesY(float pixels)
{
    return pixels / Dpi(DisplayGetDpiY());
}

float Inches(int32_t dx, int32_t dy)
{
    const float x = InchesX(static_cast<float>(dx));
    const float y = InchesY(static_cast<float>(dy));
    return std::sqrt(x * x + y * y);
}

Point RoomPoint(float x, float y)
{
    Point room;
    IO_WindowToRoom(static_cast<int32_t>(x), static_cast<int32_t>(y), &room.x, &room.y);
    return room;
}

GuiPoint GuiOf(float x, float y)
{
    GuiPoint gui{};
    IO_WindowToGUI(static_cast<int32_t>(x), static_cast<int32_t>(y), &gui.x, &gui.y);
    return gui;
}

void FindTargets(int32_t subtype, Point raw, std::vector<int32_t>& targets, bool accumulate)
{
    if (!accumulate)
        targets.clear();
    const Point room = RoomPoint(static_cast<float>(raw.x), static_cast<float>(raw.y));
    // The hit test takes a new number from the same pass counter that Dispatch uses, so no two
    // passes share a stamp.
    const int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_GESTURE, subtype, stamp, [&](CInstance* instance) {
        if (!Collision_Point(instance, static_cast<float>(room.x), static_cast<float>(room.y), true))
            return;
        // Accumulating merges the hits of several event codes, so an instance that handles more
        // than one of them must be listed just once or it would get the event twice.
        if (accumulate && std::find(targets.begin(), targets.end(), instance->m_id) != targets.end())
            return;
        // Ids are stored rather than pointers, because the instance may be gone by the time
        // Dispatch looks it up.
        targets.push_back(instance->m_id);
    });
}

namespace {
constexpr int32_t kGlobalOffset = 64;
constexpr int32_t kLastCode = GESTURE_ROTATE_END;
// -1 means not counted yet. The count is taken on the first step that needs it and kept until
// shutdown.
int32_t s_listeners = -1;

Point RoomOf(Point raw)
{
    return RoomPoint(static_cast<float>(raw.x), static_cast<float>(raw.y));
}

GuiPoint GuiAt(Point raw)
{
    return GuiOf(static_cast<float>(raw.x), static_cast<float>(raw.y));
}

class CSingleFingerGesture : public CGesture {
public:
    bool UsesFinger(int32_t f) const override { return finger == f; }

    void UpdatePosition(int64_t now)
    {
        // Once the finger is up, the position, the previous position and the last move stay as the
        // last held step left them; the release events report those values.
        if (!FingerDown(finger))
            return;
        previous = current;
        current = FingerPosition(finger);
        move = {current.x - previous.x, current.y - previous.y};
        // A recogniser spawned in this step has lastUpdateTime equal to now, so the test also
        // prevents a division by zero.
        if (now - lastUpdateTime > 0)
            speed = Inches(move.x, move.y) / static_cast<float>((now - lastUpdateTime) / kMicroseconds);
    }

    // The 20-key map of a single-finger event at (at) from (from); returns its id.
    int32_t PostEvent(Point at, Point from) const
    {
        const int32_t map = CreateDsMap(0);
        CDS_Map* entries = GetDsMap(map);
        if (entries == nullptr)
            return map;
        const Point room = RoomOf(at), roomFrom = RoomOf(from), roomStart = RoomOf(start);
        const GuiPoint gui = GuiAt(at), guiFrom = GuiAt(from), guiStart = GuiAt(start);
        // Values in window pixels carry the raw prefix and those in GUI space the gui prefix,
        // while the plain and view keys are in room coordinates.
        const auto add = [entries](const char* key, double value) { entries->AddStringKey(key, value, nullptr); };
        add("gesture", id);
        add("touch", finger);
        add("posX", room.x);
        add("posY", room.y);
        add("rawposX", at.x);
        add("rawposY", at.y);
        add("guiposX", gui.x);
        add("guiposY", gui.y);
        add("diffX", room.x - roomFrom.x);
        add("diffY", room.y - roomFrom.y);
        add("rawdiffX", at.x - from.x);
        add("rawdiffY", at.y - from.y);
        add("guidiffX", gui.x - guiFrom.x);
        add("guidiffY", gui.y - guiFrom.y);
        add("rawstartposX", start.x);
        add("rawstartposY", start.y);
        add("guistartposX", guiStart.x);
        add("guistartposY", guiStart.y);
        add("viewstartposX", roomStart.x);
        add("viewstartposY", roomStart.y);
        return map;
    }

    // Queues the event with the recogniser's targets; extra is an added key, or null.
    void Post(int32_t code, Point at, Point from, const char* extraKey = nullptr, double extra = 0.0) const
    {
        const int32_t map = PostEvent(at, from);
        if (extraKey != nullptr)
            if (CDS_Map* entries = GetDsMap(map))
                entries->AddStringKey(extraKey, extra, nullptr);
        s_queue.push_back({code, map, targets});
    }

    bool DragTestPasses(int64_t now) const
    {
        // Holding for longer than dragTime is enough, even without motion. Otherwise the move of
        // the latest step counts: at 96 dots per inch the default 0.1 inch is 9.6 pixels, so a
        // step of 10 pixels passes and one of 9 does not.
        return FingerDown(finger) && (now - startTime > g_GestureSettings.dragTime ||
                                      Inches(move.x, move.y) > g_GestureSettings.dragDistance);
    }

    // Adds a follow-up recogniser for the same finger at the end of the active list. The loop in
    // Gesture_Step rereads the list's size, so the newcomer is processed in the same step, and its
    // reference stays valid when the list grows because the object is on the heap.
    template <typename Gesture> Gesture& Spawn(int64_t now, Point at, Point from) const
    {
        auto made = std::make_unique<Gesture>();
        made->state = 0;
        made->startTime = now;
        made->lastUpdateTime = now;
        made->finger = finger;
        made->current = at;
        made->start = from;
        Gesture& gesture = *made;
        s_active.push_back(std::move(made));
        return gesture;
    }

    int32_t finger = 0;
    Point current, previous, start, move;
    float speed = 0.0f;
};

class CGestureDrag final : public CSingleFingerGesture {
public:
    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (state == 0) {
            // The targets are fixed where the finger went down and cover all four drag events, so
            // an instance keeps receiving them after the finger has left it.
            FindTargets(GESTURE_DRAG_START, start, targets, false);
            for (int32_t code : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
                FindTargets(code, start, targets, true);
            Post(GESTURE_DRAG_START, start, start);
            state = 1;
            return;
        }
        if (!FingerDown(finger)) {
            // The release speed: the last step's move over the time since the last update, whole
            // pixels per second per axis, in inches per second.
            const double seconds = static_cast<double>(now - lastUpdateTime) / kMicroseconds;
            double releaseSpeed = 0.0;
            // With the default limit of 2, a last move of 4 pixels and 0.01 seconds since the last
            // update give 400 pixels per second, or about 4.2 inches per second at 96 dots per
            // inch: a flick.
            if (seconds > 0.0)
                releaseSpeed = Inches(static_cast<int32_t>(move.x / seconds), static_cast<int32_t>(move.y / seconds));
            const bool flick = releaseSpeed > g_GestureSettings.flickSpeed;
            Post(GESTURE_DRAG_END, current, previous, "isflick", flick ? 1.0 : 0.0);
            if (flick) {
                // The flick also reaches instances under the release point, added to those found
                // at the start.
                FindTargets(GESTURE_FLICK, current, targets, true);
                Post(GESTURE_FLICK, current, previous);
            }
            Finish();
            return;
        }
        // A finger that is held still sends nothing, so dragging events mark real movement.
        if (!(current == previous))
            Post(GESTURE_DRAGGING, current, previous);
    }
};

class CGestureTap : public CSingleFingerGesture {
public:
    void Process(int64_t now) override
    {
        UpdatePosition(now);
        // When taps are counted, each tap is sent at once with its number. Otherwise a single tap
        // is held back until it can no longer become a double tap.
        if (g_GestureSettings.tapCount)
            ProcessCounting(now);
        else
            ProcessSingle(now);
    }

    int32_t tapCount = 0;

protected:
    void PostTap(Point at)
    {
        FindTargets(GESTURE_TAP, at, targets, false);
        Post(GESTURE_TAP, at, previous, "tapcount", tapCount);
    }
    bool CloseToStart() const
    {
        return Inches(current.x - start.x, current.y - start.y) < g_GestureSettings.doubleTapDistance;
    }

private:
    void ProcessCounting(int64_t now);
    void ProcessSingle(int64_t now);
};

// Follows the second press of a pair: a release makes it a double tap, while holding or moving
// long enough to pass the drag test makes it something else.
class CGestureDoubleTap final : public CGestureTap {
public:
    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (!FingerDown(finger)) {
            FindTargets(GESTURE_DOUBLE_TAP, current, targets, false);
            Post(GESTURE_DOUBLE_TAP, current, previous);
            Finish();
            return;
        }
        if (!DragTestPasses(now))
            return;
        // Without counting, the first tap is still unsent and is sent now, along with the drag
        // this press has become. With counting, CGestureTap sent the tap earlier and starts the
        // drag itself, so doing it here would give two drags.
        if (!g_GestureSettings.tapCount) {
            Spawn<CGestureDrag>(now, start, start);
            tapCount = 1;
            FindTargets(GESTURE_TAP, start, targets, false);
            Post(GESTURE_TAP, start, previous, "tapcount", 1);
        }
        Finish();
    }
};

// State 0 reports the tap that created the recogniser, state 1 waits for another press and state 2
// for that press to end. Quick taps in one place thus give tapcount 1, 2, 3 and so on from a
// single recogniser.
void CGestureTap::ProcessCounting(int64_t now)
{
    switch (state) {
    case 0:
        tapCount = 1;
        PostTap(current);
        startTime = now;
        state = 1;
        return;
    case 1:
        // The wait is measured from the last tap. While it lasts the recogniser still claims the
        // finger, so a new press continues the series instead of starting an undecided gesture.
        if (now - startTime > g_GestureSettings.doubleTapTime) {
            Finish();
            return;
        }
        if (!FingerDown(finger))
            return;
        // Distance is measured from the first press of the series, so a chain of taps cannot
        // wander away step by step. A press elsewhere finishes the series, and Gesture_Step starts
        // a new gesture for it in the same step.
        if (!CloseToStart()) {
            Finish();
            return;
        }
        state = 2;
        startTime = now;
        // Only the second press gets a double tap recogniser. It runs beside this one, so a quick
        // release sends both a double tap and a tap with tapcount 2.
        if (tapCount == 1)
            Spawn<CGestureDoubleTap>(now, current, current);
        return;
    default:
        if (FingerDown(finger)) {
            if (DragTestPasses(now)) {
                Spawn<CGestureDrag>(now, start, start);
                Finish();
            }
            return;
        }
        ++tapCount;
        PostTap(current);
        startTime = now;
        state = 1;
    }
}

// startTime is the moment of the first release, as the recogniser is spawned when the finger
// lifts. Silence for longer than doubleTapTime settles it as a single tap.
void CGestureTap::ProcessSingle(int64_t now)
{
    if (now - startTime > g_GestureSettings.doubleTapTime) {
        tapCount = 1;
        PostTap(current);
        Finish();
        return;
    }
    if (!FingerDown(finger))
        return;
    if (CloseToStart()) {
        // The first tap is not sent here: the double tap recogniser either replaces it with a
        // double tap or sends it when the press turns into a drag.
        Spawn<CGestureDoubleTap>(now, current, current);
        Finish();
        return;
    }
    tapCount = 1;
    PostTap(current);
    Finish();
}

// The first stage of every press: a release before the drag test passes makes it a tap, passing
// the test makes it a drag. It posts no event itself.
class CGestureUnknown final : public CSingleFingerGesture {
public:
    void Process(int64_t now) override
    {
        UpdatePosition(now);
        if (!FingerDown(finger)) {
            Spawn<CGestureTap>(now, current, start);
            Finish();
        } else if (DragTestPasses(now)) {
            Spawn<CGestureDrag>(now, start, start);
            Finish();
        }
    }
};

// Adds up the objects listed for the local and global forms of each code; only whether the sum is
// zero matters.
int32_t CountListeners()
{
    int32_t objects = 0;
    for (int32_t code = 0; code <= kLastCode; ++code)
        objects +=
            Run_ListedObjectCount(EVENT_GESTURE, code) + Run_ListedObjectCount(EVENT_GESTURE, code + kGlobalOffset);
    return objects;
}

void ClearQueue()
{
    for (const QueuedEvent& event : s_queue)
        DestroyDsMap(event.map);
    s_queue.clear();
}

bool Skipped(const CInstance* instance, int64_t stamp)
{
    return instance == nullptr || Run_PassSkips(instance, stamp);
}

void Dispatch()
{
    for (size_t e = 0; e < s_queue.size(); ++e) {
        // The handlers work from a copy, so the event's targets and map id hold even if the queue
        // changes while they run.
        const QueuedEvent event = s_queue[e];
        const int64_t stamp = g_EventPassCounter++;
        g_EventDataMap = event.map;
        for (int32_t id : event.targets) {
            auto* instance = static_cast<CInstance*>(Instance_FindByID(id));
            // Targets were gathered for several codes together, so each instance is asked whether
            // it handles this one.
            if (!Skipped(instance, stamp) && Object_HasEvent(instance->m_pObject, EVENT_GESTURE, event.code))
                PerformInstanceEvent(instance, instance, EVENT_GESTURE, event.code);
        }
        const int32_t global = event.code + kGlobalOffset;
        Run_ForListedInstances(EVENT_GESTURE, global, stamp, [&](CInstance* instance) {
            // Global handlers run after the targeted ones, with the same data map and without any
            // hit test.
            PerformInstanceEvent(instance, instance, EVENT_GESTURE, global);
        });
        g_EventDataMap = -1;
    }
}
} // namespace
} // namespace gesture

using namespace gesture;

void Gesture_Update()
{
    Gesture_Step(Timing_Time());
}

void Gesture_Step(int64_t now)
{
    if (!Runner_IsNewerGame())
        return;
    if (s_listeners < 0)
        s_listeners = CountListeners();
    if (s_listeners == 0)
        return;
    // The last step's events and their maps survive until here, which is what lets
    // Gesture_LastEvents hand out usable map ids between steps.
    ClearQueue();
    // Touch records are updated before the recognisers run, so two-finger gestures see this step's
    // positions and releases.
    TrackTouches(now);
    // Walk by index, as Process may append to the list and invalidate iterators.
    for (size_t i = 0; i < s_active.size(); ++i) {
        CGesture& gesture = *s_active[i];
        gesture.Process(now);
        gesture.lastUpdateTime = now;
    }
    Dispatch();
    // Finished recognisers go before the search for free fingers, otherwise they would still claim
    // a finger that is already down again.
    std::erase_if(s_active, [](const std::unique_ptr<CGesture>& gesture) { return gesture->state == -1; });
    for (int32_t finger = 0; finger < kFingers; ++finger) {
        if (!FingerDown(finger) ||
            std::any_of(s_active.begin(), s_active.end(), [&](const auto& g) { return g->UsesFinger(finger); }))
            continue;
        // A recogniser created here is first processed in the next step.
        auto gesture = std::make_unique<CGestureUnknown>();
        gesture->finger = finger;
        gesture->state = 0;
        gesture->startTime = now;
        gesture->lastUpdateTime = now;
        gesture->start = gesture->current = FingerPosition(finger);
        s_active.push_back(std::move(gesture));
    }
    DetectPinches(now);
    DetectRotations(now);
}

void Gesture_Shutdown()
{
    s_active.clear();
    ClearQueue();
    ClearTouches();
    // Makes the next step count the listeners again, for a game whose objects may differ.
    s_listeners = -1;
}

std::vector<GestureEvent> Gesture_LastEvents()
{
    std::vector<GestureEvent> events;
    for (const QueuedEvent& event : s_queue)
        events.push_back({event.code, event.map});
    return events;
}
