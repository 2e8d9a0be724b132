// The Misc family's event and alarm built-ins: running the parent's version of the current event,
// an event of self's own object or of another object, a user event, queuing an asynchronous event,
// and reading and setting self's alarms.

#include "Files/Function/Function_Misc_Family.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"

namespace {
// Alarms live on instances only; structs and the global object have none.
CInstance* AlarmOwner(CInstance* self)
{
    // The null test comes first because m_objectKind can't be read without an instance.
    if (self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE)
        return self;
    KKError("current self is not an instance");
    return nullptr;
}

// Starts from the object held in g_CurrentEventObject, not from self's own object, so the parent
// chosen is that of the object whose event is current. self and other are passed on unchanged.
void F_EventInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*)
{
    const CObject* object = Object_Data(g_CurrentEventObject);
    // An object without an existing parent is a normal case: the call ends quietly, with no error.
    if (object == nullptr || !Object_Exists(object->m_parentIndex))
        return;
    PerformEvent(self, other, object->m_parentIndex, g_CurrentEventType, g_CurrentEventNumber);
}

// Takes the event type and number from the script and hands them on with self and other. Unlike
// event_perform_object, it names no object.
void F_EventPerform(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t type = KKGetInt32(args, 0);
    const int32_t number = KKGetInt32(args, 1);
    PerformInstanceEvent(self, other, type, number);
}

void F_EventPerformAsync(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = KKGetInt32(args, 0);
    const int32_t map = KKGetInt32(args, 1);
    // The script passes the type first and the map second, while the queue call takes the map
    // first.
    Async_QueueMapEvent(map, type);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // User events are numbered from zero by scripts and stored as a run inside EVENT_OTHER, so
    // argument 3 becomes EVENT_OTHER_USER0 + 3.
    PerformInstanceEvent(self, other, EVENT_OTHER, KKGetInt32(args, 0) + EVENT_OTHER_USER0);
}

// Runs the event as the given object defines it, but still on self and other, so the object
// argument selects code and not a target instance.
void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t object = KKGetInt32(args, 0);
    const int32_t type = KKGetInt32(args, 1);
    const int32_t number = KKGetInt32(args, 2);
    PerformEvent(self, other, object, type, number);
}

void F_AlarmSet(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    const int32_t value = KKGetInt32(args, 1);
    // AlarmOwner has already reported the error when it answers null, so nothing more is said
    // here.
    if (CInstance* instance = AlarmOwner(self))
        instance->SetAlarm(index, value);
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    const CInstance* instance = AlarmOwner(self);
    // When self is no instance the script gets -1, after the error AlarmOwner raised.
    RValue_SetNumber(result, instance != nullptr ? instance->GetAlarm(index) : -1);
}
} // namespace

void InitMiscEventFunctions()
{
    Function_Add("event_inherited", F_EventInherited, 0);
    Function_Add("event_perform", F_EventPerform, 2);
    Function_Add("event_perform_async", F_EventPerformAsync, 2);
    Function_Add("event_user", F_EventUser, 1);
    Function_Add("event_perform_object", F_EventPerformObject, 3);
}

// Kept apart from the event list because the alarms take a later place in the family's
// registration order.
void InitMiscAlarmFunctions()
{
    Function_Add("alarm_set", F_AlarmSet, 2);
    Function_Add("alarm_get", F_AlarmGet, 1);
}
