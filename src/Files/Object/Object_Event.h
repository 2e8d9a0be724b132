#pragma once
// Events: the event record that object types and timelines share, the dispatcher with its
// instance, room-change and depth checks, and the names of events for error messages.

#include <cstdint>

class ByteReader;
class CCode;
class CInstance;
class KKObjectBase;

enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRECREATE = 14,
    EVENT_TIMELINE_MOMENT = 100000,
};
constexpr int32_t EVENT_OTHER_USER0 = 10;
// Nested dispatches allowed; the next one is refused.
constexpr int32_t EVENT_MAX_DEPTH = 32;

// Key of an event in a map: the type in the high 32 bits, the subtype sign-extended below.
inline int64_t Event_Key(int32_t type, int32_t subtype)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32 |
                                static_cast<uint64_t>(static_cast<int64_t>(subtype)));
}

class CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    ~CEvent();

    // Builds the code record from the first action of the action list at the file offset
    // (the code index is the ninth word of the action record). False, with a load error, when
    // the list or the action lies outside the file.
    bool LoadFromChunk(const ByteReader& file, uint32_t actionListOffset);
    bool Execute(KKObjectBase* self, KKObjectBase* other);

    CCode* m_pCode = nullptr; // owned
    int32_t m_owner = 0;      // index of the object type that defined the event
};

// The event running now (type, subtype, owning object); the enclosing one after it returns.
extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventNumber;
extern int32_t g_CurrentEventObject;
extern int32_t g_EventDepth;
// Id of the ds_map of the event data of the event being run (async, broadcast, gesture); -1
// outside one.
extern int32_t g_EventDataMap;

void PerformEvent(KKObjectBase* self, KKObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype);
void PerformEventObject(KKObjectBase* self, KKObjectBase* other, int32_t objectIndex, int32_t type, int32_t subtype);
void PerformInstanceEvent(CInstance* self, KKObjectBase* other, int32_t type, int32_t subtype);
void PerformEventAll(int32_t type, int32_t subtype);

// Names for error messages. The formatted names live in shared buffers until the next call.
const char* Event_GetName(int32_t type, int32_t subtype);
const char* Event_KeyName(int32_t code);
const char* Event_MouseName(int32_t code);
const char* Event_OtherName(int32_t code);
const char* Event_AsyncName(int32_t code);
