/*
 * Holds the timeline table and runs the moments that instances pass as their positions advance.
 * The table is filled from a chunk or grown one timeline at a time, and its index is the handle
 * callers use. TimeLine_Step works out which moments an instance's step covers and hands each to
 * PerformTimelineMoment, which runs a script or an event record. Because a moment may edit or
 * delete timelines, including its own, dropped records wait in a list until no moment is running.
 */
#include "Files/TimeLine/TimeLine_Main.h"

#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Script/Script_Perform.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {
// The index here is the timeline index. s_names runs parallel to it, so the two are resized,
// shifted and cleared together.
std::vector<CTimeLine*> s_timelines; // owned; null for an empty slot
std::vector<char*> s_names;          // owned copies; null for an empty slot

// Moments that are running; records dropped meanwhile are deleted once none is.
int32_t s_runningMoments = 0;
std::vector<CEvent*> s_droppedEvents;

// Whatever a load left is freed when the process ends (defined last, so destroyed first).
struct TableGuard {
    ~TableGuard() { TimeLine_Free(); }
} s_tableGuard;

bool IsScript(uint64_t value)
{
    // Event records are heap objects with aligned addresses, so their lowest bit is 0 and can mark
    // a script.
    return (value & 1) != 0;
}

uint64_t ScriptReference(int32_t script)
{
    // The index is widened with its sign before doubling, so negative values survive the round
    // trip: 5 becomes 11, and -1 becomes all ones, which shifts back to -1.
    return static_cast<uint64_t>(static_cast<int64_t>(script)) * 2 + 1;
}

// A moment's record is deleted, later when a moment runs (it may be the running one).
void DropMoment(uint64_t value)
{
    if (value == 0 || IsScript(value))
        return;
    auto* event = reinterpret_cast<CEvent*>(value);
    if (s_runningMoments > 0)
        s_droppedEvents.push_back(event);
    else
        delete event;
}

void DeleteDroppedEvents()
{
    std::vector<CEvent*> dropped;
    // The list is moved into a local first, so the vector being walked cannot change while the
    // records are deleted.
    dropped.swap(s_droppedEvents);
    for (CEvent* event : dropped)
        delete event;
}
} // namespace

CTimeLine::~CTimeLine()
{
    // Goes through DropMoment, so a timeline deleted by its own running moment leaves that record
    // alive until the moment has returned.
    Clear();
}

bool CTimeLine::LoadFromChunk(const ByteReader& file, uint32_t entryOffset, uint32_t* nameOffset)
{
    ByteReader r = file.At(entryOffset);
    *nameOffset = r.U32();
    // Each moment takes 8 bytes in the entry, a signed time and the offset of its actions; that is
    // the size given to Count.
    const uint32_t count = r.Count(8);
    if (!r.Ok()) {
        Form_LoadError("timeline entry at offset %u does not lie in the file", entryOffset);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t time = r.I32();
        const uint32_t actions = r.U32();
        auto* event = new CEvent();
        if (!event->LoadFromChunk(file, actions)) {
            // This record is not in the list yet, so it is deleted here. The moments read before
            // it stay with the timeline and go when the caller deletes it.
            delete event;
            return false;
        }
        m_times.push_back(time);
        m_moments.push_back(reinterpret_cast<uint64_t>(event));
    }
    return true;
}

uint64_t CTimeLine::GetEvent(int32_t index) const
{
    return index >= 0 && index < GetMomentCount() ? m_moments[size_t(index)] : 0;
}

int32_t CTimeLine::GetTime(int32_t index) const
{
    return index >= 0 && index < GetMomentCount() ? m_times[size_t(index)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < GetMomentCount(); ++i)
        if (m_times[size_t(i)] == time)
            return i;
    return -1;
}

int32_t CTimeLine::FindMomentAfter(double time) const
{
    // The search takes the times to be ascending. With times 10, 20 and 30, the value 20 gives
    // index 1, 21 gives 2 and 35 gives 3.
    for (int32_t i = 0; i < GetMomentCount(); ++i)
        if (m_times[size_t(i)] >= time)
            return i;
    return GetMomentCount();
}

int32_t CTimeLine::FindMomentBefore(double time) const
{
    for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
        if (m_times[size_t(i)] <= time)
            return i;
    return -1;
}

void CTimeLine::AddMomentScript(int32_t time, int32_t script)
{
    const int32_t before = FindMomentBefore(time);
    // Only the last moment at or before the time can equal it in an ascending list. A moment
    // already there is kept with its code unchanged.
    if (before >= 0 && m_times[size_t(before)] == time)
        return;
    // Inserting after the found moment keeps the times ascending: 20 goes between 10 and 30 at
    // index 1. When nothing lies before the time, -1 turns into index 0.
    const size_t at = size_t(before + 1);
    m_times.insert(m_times.begin() + static_cast<std::ptrdiff_t>(at), time);
    m_moments.insert(m_moments.begin() + static_cast<std::ptrdiff_t>(at), ScriptReference(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    if (m_moments.empty())
        return;
    const int32_t before = FindMomentBefore(time);
    // No exact time is needed and no moment is added. With times 10 and 20, a time of 15 changes
    // the moment at 10, and so does 5, because the first moment stands in when none lies before.
    // The moment keeps its own time.
    const size_t at = before >= 0 ? size_t(before) : 0;
    DropMoment(m_moments[at]);
    m_moments[at] = ScriptReference(script);
}

void CTimeLine::ClearMoment(int32_t time)
{
    const int32_t index = FindMoment(time);
    if (index < 0)
        return;
    DropMoment(m_moments[size_t(index)]);
    // Both vectors lose the same index, since a moment and its time are matched by position alone.
    m_moments.erase(m_moments.begin() + index);
    m_times.erase(m_times.begin() + index);
}

void CTimeLine::Clear()
{
    for (uint64_t value : m_moments)
        DropMoment(value);
    m_moments.clear();
    m_times.clear();
}

void TimeLine_Init()
{
    TimeLine_Free();
}

bool TimeLine_Load(const FormChunk& chunk)
{
    TimeLine_Free();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the timeline count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    // The table gets its full size up front, so an entry with offset 0 leaves an empty slot and
    // the timelines after it keep their indexes.
    s_timelines.assign(count, nullptr);
    s_names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        if (offset == 0)
            continue;
        auto* timeline = new CTimeLine();
        // Stored before it is read, so that TimeLine_Free on a failure also releases this timeline
        // with the moments it already holds.
        s_timelines[i] = timeline;
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (!timeline->LoadFromChunk(chunk.File(), offset, &nameOffset) ||
            !Form_ReadString(chunk.File(), nameOffset, &name, "timeline name")) {
            TimeLine_Free();
            return false;
        }
        s_names[i] = KKStrDup(name != nullptr ? name : "");
    }
    return true;
}

CTimeLine* TimeLine_Data(int32_t index)
{
    return index >= 0 && size_t(index) < s_timelines.size() ? s_timelines[size_t(index)] : nullptr;
}

bool TimeLine_Exists(int32_t index)
{
    return TimeLine_Data(index) != nullptr;
}

const char* TimeLine_GetName(int32_t index)
{
    if (!TimeLine_Exists(index) || s_names[size_t(index)] == nullptr)
        return "<undefined>";
    return s_names[size_t(index)];
}

int32_t TimeLine_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    // The comparison is case-sensitive, and among equal names the lowest index wins.
    for (size_t i = 0; i < s_timelines.size(); ++i)
        if (s_timelines[i] != nullptr && s_names[i] != nullptr && std::strcmp(s_names[i], name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TimeLine_Count()
{
    // Counts empty slots too, which makes it the bound for walking the indexes.
    return static_cast<int32_t>(s_timelines.size());
}

int32_t TimeLine_CountUsed()
{
    int32_t used = 0;
    for (const CTimeLine* timeline : s_timelines)
        if (timeline != nullptr)
            ++used;
    return used;
}

int32_t TimeLine_Add()
{
    // The new timeline goes at the end even when there are empty slots. In a table of 3 slots it
    // gets index 3 and the name "__newtimeline3".
    const int32_t index = TimeLine_Count();
    char name[64];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    s_timelines.push_back(new CTimeLine());
    s_names.push_back(KKStrDup(name));
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index))
        return false;
    delete s_timelines[size_t(index)];
    MemoryManager::Free(s_names[size_t(index)]);
    // The table keeps its size, but the later timelines move down one place. Deleting index 1 of
    // four moves 2 to 1 and 3 to 2, and leaves slot 3 empty.
    s_timelines.erase(s_timelines.begin() + index);
    s_names.erase(s_names.begin() + index);
    s_timelines.push_back(nullptr);
    s_names.push_back(nullptr);
    return true;
}

void TimeLine_Free()
{
    for (CTimeLine* timeline : s_timelines)
        delete timeline;
    for (char* name : s_names)
        MemoryManager::Free(name);
    s_timelines.clear();
    s_names.clear();
    // When a moment is running, its record may be among the dropped ones; the outermost
    // PerformTimelineMoment then deletes them on its way out.
    if (s_runningMoments == 0)
        DeleteDroppedEvents();
}

void PerformTimelineMoment(KKObjectBase* self, KKObjectBase* other, int32_t timelineIndex, int32_t momentIndex)
{
    const CTimeLine* timeline = TimeLine_Data(timelineIndex);
    // Once a room change is pending, no further moment starts, including those left in the current
    // sweep.
    if (Run_PendingRoom != -1 || timeline == nullptr)
        return;
    const uint64_t moment = timeline->GetEvent(momentIndex);
    if (moment == 0)
        return;
    // The current event is saved because a moment can run inside another event, which must find
    // its own values again afterwards.
    const int32_t savedType = g_CurrentEventType;
    const int32_t savedNumber = g_CurrentEventNumber;
    const int32_t savedObject = g_CurrentEventObject;
    g_CurrentEventType = EVENT_TIMELINE_MOMENT;
    g_CurrentEventObject = timelineIndex;
    // The event number is the moment's time, not its index. It is read before the code runs, as
    // the timeline may be gone afterwards.
    g_CurrentEventNumber = timeline->GetTime(momentIndex);
    // A count rather than a flag, because a moment may run another one; only the outermost brings
    // it back to 0 and deletes the dropped records.
    ++s_runningMoments;
    if (IsScript(moment)) {
        RValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = KIND_UNDEFINED;
        // The signed shift undoes the doubling and drops the marker bit: 11 gives script 5.
        Script_Perform(static_cast<int32_t>(static_cast<int64_t>(moment) >> 1), self, other, 0, &result, nullptr);
        RValue_Free(&result);
    } else {
        reinterpret_cast<CEvent*>(moment)->Execute(self, other);
    }
    if (--s_runningMoments == 0)
        DeleteDroppedEvents();
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
    g_CurrentEventObject = savedObject;
}

void TimeLine_Step()
{
    // The counter moves on before the walk, so an instance stamped with its new value during the
    // walk is above pass and is skipped.
    const int64_t pass = g_EventPassCounter++;
    if (Run_CurrentRoom == nullptr)
        return;
    for (CInstance* instance = Run_CurrentRoom->m_pActiveHead; instance != nullptr;) {
        // Taken before any moment runs, because the code may change the room's instance list.
        CInstance* next = instance->m_pRoomNext;
        const CPathAndTimeline* state = instance->m_pPathAndTimeline;
        const int32_t index = instance->GetTimelineIndex();
        const CTimeLine* timeline = TimeLine_Data(index);
        if ((instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0 || instance->m_eventPassStamp > pass ||
            (instance->m_instanceFlags & INSTANCE_TIMELINE_RUNNING) == 0 || state == nullptr || timeline == nullptr ||
            timeline->GetMomentCount() == 0) {
            instance = next;
            continue;
        }
        // Copied before the moments run; the copies define the sweep and later show whether a
        // moment moved the position.
        const float position = state->timelinePosition;
        const float speed = state->timelineSpeed;
        // Moments run in the sweep's order; a moment may change or delete the timeline, so it is
        // looked up again before each one.
        const auto run = [&](int32_t first, int32_t end, int32_t step) {
            for (int32_t i = first; step > 0 ? i < end : i > end; i += step) {
                const CTimeLine* current = TimeLine_Data(index);
                if (current == nullptr || i < 0 || i >= current->GetMomentCount())
                    break;
                PerformTimelineMoment(instance, instance, index, i);
            }
        };
        // Going forwards, the step covers times from position up to but not including position +
        // speed. With times 0, 5 and 10, position 5 and speed 5, the moment at 5 runs and the one
        // at 10 waits for the next step. At speed 0 the sweep runs from the previous position to
        // the current one, so a position moved from 0 to 7 by hand still runs the moments at 0 and
        // 5.
        if (speed > 0.0f)
            run(timeline->FindMomentAfter(position), timeline->FindMomentAfter(position + speed), 1);
        else if (speed == 0.0f)
            run(timeline->FindMomentAfter(state->timelinePrevious), timeline->FindMomentAfter(position), 1);
        else
            run(timeline->FindMomentBefore(position), timeline->FindMomentAfter(position + speed), -1);
        // A position set by a moment is left as it is; the speed is added only when nobody moved
        // it.
        if (instance->GetTimelinePosition() == position)
            instance->SetTimelinePosition(position + speed);
        // Stores the position this step started from, so a timeline at rest with speed 0 has an
        // empty sweep next time.
        instance->SetTimelinePrevious(position);
        if ((instance->m_instanceFlags & INSTANCE_TIMELINE_LOOP) != 0) {
            if (const CTimeLine* current = TimeLine_Data(index); current != nullptr && current->GetMomentCount() > 0) {
                const float last = static_cast<float>(current->GetTime(current->GetMomentCount() - 1));
                // Only a position past the last moment returns to 0. With the last time at 10, a
                // position of exactly 10 stays, so that moment still gets its turn in the next
                // step.
                if (speed >= 0.0f && instance->GetTimelinePosition() > last)
                    instance->SetTimelinePosition(0.0f);
                else if (speed < 0.0f && instance->GetTimelinePosition() < 0.0f)
                    instance->SetTimelinePosition(last);
            }
        }
        instance = next;
    }
}
