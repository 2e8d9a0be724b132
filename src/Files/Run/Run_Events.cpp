/*
 * Decides which instances get the animation, step, alarm, boundary and asynchronous events of a
 * step. Instance passes go through the object lists with a stamp from g_EventPassCounter, and the
 * callback given to Run_ForListedInstances makes the final choice. Queued calls are kept in one
 * list guarded by HttpMutex, filled by Run_QueueCall and emptied by Run_AsyncEvents or
 * Run_ClearQueuedCalls.
 */
#include "Files/Run/Run_Events.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Call.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/IO/IO_Http.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventPass.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_SpriteSequence.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/Mutex.h"

#include <utility>
#include <vector>

namespace {
constexpr int32_t kAnimationEnd = 7;
constexpr int32_t kOutsideRoom = 0;
constexpr int32_t kIntersectBoundary = 1;

// Either a sprite or a mask is enough; without both, the boundary pass judges the instance by its
// position alone.
bool HasShape(const CInstance* instance)
{
    return Sprite_Data(instance->m_spriteIndex) != nullptr || Sprite_Data(instance->m_maskIndex) != nullptr;
}

// The box is worked out only when marked dirty, so this has to run before the m_bbox fields are
// read.
void RefreshBox(CInstance* instance)
{
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
}

// A position exactly on an edge, such as x equal to the width, is still inside.
bool PositionOutside(const CInstance* instance, float width, float height)
{
    return instance->m_x < 0.0f || instance->m_x > width || instance->m_y < 0.0f || instance->m_y > height;
}

// The list owns the values of its calls, and whoever takes a call out must end it with FreeCall.
struct QueuedCall {
    RValue function;
    RValue argument;
};

std::vector<QueuedCall> s_queuedCalls;

// Swaps the list for an empty one, so calls queued while the taken ones run wait for the next
// pass.
std::vector<QueuedCall> TakeQueuedCalls()
{
    MutexGuard guard(HttpMutex());
    return std::exchange(s_queuedCalls, {});
}

void FreeCall(QueuedCall& call)
{
    RValue_SetUndefined(&call.function);
    RValue_SetUndefined(&call.argument);
}
} // namespace

void Run_AnimateInstance(CInstance* instance)
{
    if (Runner_IsNewerGame() && Run_AnimateSpriteSequence(instance))
        return;
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    // Older games, and instances without a sprite, move on by image_speed alone. Playback type 1
    // counts frames per step; otherwise the speed is divided by the game's rate, so 15 at a rate
    // of 60 and image_speed 1 adds 0.25. A rate of 0 adds nothing.
    if (!Runner_IsNewerGame() || sprite == nullptr)
        instance->m_imageIndex += instance->m_imageSpeed;
    else if (sprite->m_playbackSpeedType == 1)
        instance->m_imageIndex += instance->m_imageSpeed * sprite->m_playbackSpeed;
    else if (const double fps = GameSpeedTimer::GetFPS(); fps != 0.0)
        instance->m_imageIndex += static_cast<float>(sprite->m_playbackSpeed / fps) * instance->m_imageSpeed;
    const auto frames = static_cast<float>(instance->GetImageNumber());
    // With 4 frames an index of 4.5 becomes 0.5 and one of -0.5 becomes 3.5. One length is added
    // or taken off per call, and an index that needed neither returns without the event.
    if (instance->m_imageIndex >= frames)
        instance->m_imageIndex -= frames;
    else if (instance->m_imageIndex < 0.0f)
        instance->m_imageIndex += frames;
    else
        return;
    PerformInstanceEvent(instance, instance, EVENT_OTHER, kAnimationEnd);
}

void Run_StepEvents(int32_t subtype)
{
    Run_ObjectListPass(EVENT_STEP, subtype);
}

void Run_TimelineEvents()
{
    TimeLine_Step();
}

void Run_AlarmEvents()
{
    // One stamp serves all the alarms, so an instance created by an early alarm's event is not
    // counted down by a later alarm in the same step.
    const int64_t stamp = g_EventPassCounter++;
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm)
        Run_ForListedInstances(EVENT_ALARM, alarm, stamp, [&](CInstance* instance) {
            const int32_t value = instance->GetAlarm(alarm);
            if (value < 0)
                return;
            // Stored before the event runs, so the event can set the alarm anew. An alarm of 2
            // goes to 1, then to 0 with its event, then to -1, where it rests.
            instance->SetAlarm(alarm, value - 1);
            if (value - 1 == 0)
                PerformInstanceEvent(instance, instance, EVENT_ALARM, alarm);
        });
}

void Run_BoundaryEvents()
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    const auto width = static_cast<float>(room->m_width);
    const auto height = static_cast<float>(room->m_height);
    int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_OTHER, kOutsideRoom, stamp, [&](CInstance* instance) {
        bool outside;
        if (!HasShape(instance)) {
            outside = PositionOutside(instance, width, height);
        } else {
            RefreshBox(instance);
            // Outside means wholly past an edge: in a room 640 wide, a box whose left side is 640
            // is still inside, and one at 641 is not.
            outside = !(instance->m_bboxRight >= 0.0f && instance->m_bboxLeft <= width &&
                        instance->m_bboxBottom >= 0.0f && instance->m_bboxTop <= height);
        }
        if (!outside) {
            // Coming back inside arms the event for the next time the instance leaves.
            instance->m_instanceFlags &= ~INSTANCE_OUTSIDE_ROOM;
            return;
        }
        if ((instance->m_instanceFlags & INSTANCE_OUTSIDE_ROOM) != 0)
            return;
        PerformInstanceEvent(instance, instance, EVENT_OTHER, kOutsideRoom);
        // Set after the event, whatever the event did; if it moved the instance back inside, the
        // next step clears the flag.
        instance->m_instanceFlags |= INSTANCE_OUTSIDE_ROOM;
    });
    stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_OTHER, kIntersectBoundary, stamp, [&](CInstance* instance) {
        bool crossing;
        if (!HasShape(instance)) {
            crossing = PositionOutside(instance, width, height);
        } else {
            // Asked again because the events of the first pass may have moved the instance.
            RefreshBox(instance);
            // True unless the whole box lies in the room, so both 630 to 650 and 700 to 720 count
            // in a room 640 wide.
            crossing = !(instance->m_bboxLeft >= 0.0f && instance->m_bboxRight <= width &&
                         instance->m_bboxTop >= 0.0f && instance->m_bboxBottom <= height);
        }
        if (crossing)
            PerformInstanceEvent(instance, instance, EVENT_OTHER, kIntersectBoundary);
    });
}

void Run_AsyncEvents()
{
    {
        // TakeQueuedCalls locks the same mutex again on this thread, as does a called function
        // that queues another call, so the mutex must allow nested locking. Other threads that
        // queue calls wait until this block ends.
        MutexGuard http(HttpMutex());
        DsMutexLock ds;
        std::vector<QueuedCall> calls = TakeQueuedCalls();
        for (QueuedCall& call : calls) {
            RValue result{};
            result.kind = KIND_UNDEFINED;
            RValue* args[] = {&call.argument};
            KKCallMethod(g_pGlobalObject, g_pGlobalObject, &result, 1, &call.function, args);
            RValue_Free(&result);
            FreeCall(call);
        }
    }
    HTTP_ReapThreads();
    HTTP_AsyncPass();
}

void Run_QueueCall(const RValue* function, const RValue* argument)
{
    QueuedCall call{};
    call.function.kind = KIND_UNDEFINED;
    call.argument.kind = KIND_UNDEFINED;
    RValue_Copy(&call.function, function);
    RValue_Copy(&call.argument, argument);
    MutexGuard guard(HttpMutex());
    // The copied values pass to the list, so they are not freed here.
    s_queuedCalls.push_back(call);
}

void Run_ClearQueuedCalls()
{
    std::vector<QueuedCall> calls = TakeQueuedCalls();
    for (QueuedCall& call : calls)
        FreeCall(call);
    Async_DropQueuedEvents();
}
