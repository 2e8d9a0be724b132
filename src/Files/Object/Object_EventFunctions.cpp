/*
 * Implements four script built-ins that start events and registers them with their argument
 * counts. Each converts its arguments, if it has any, to integers and hands self and other
 * unchanged to the dispatcher; none writes a result value.
 */
#include "Files/Object/Object_EventFunctions.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"

namespace {
void F_EventInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*)
{
    // The lookup starts from the object that owns the running event, not from self's object, so
    // nested inherited calls climb one parent at a time instead of running the same parent again.
    const CObject* object = Object_Data(g_CurrentEventObject);
    if (object == nullptr || !Object_Exists(object->m_parentIndex))
        return;
    PerformEvent(self, other, object->m_parentIndex, g_CurrentEventType, g_CurrentEventNumber);
}

void F_EventPerform(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t type = KKGetInt32(args, 0);
    const int32_t number = KKGetInt32(args, 1);
    PerformInstanceEvent(self, other, type, number);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // User event 3 becomes subtype 3 + 10 = 13 of EVENT_OTHER.
    PerformInstanceEvent(self, other, EVENT_OTHER, KKGetInt32(args, 0) + EVENT_OTHER_USER0);
}

void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t object = KKGetInt32(args, 0);
    const int32_t type = KKGetInt32(args, 1);
    const int32_t number = KKGetInt32(args, 2);
    PerformEvent(self, other, object, type, number);
}
} // namespace

void InitEventFunctions()
{
    Function_Add("event_inherited", F_EventInherited, 0);
    Function_Add("event_perform", F_EventPerform, 2);
    Function_Add("event_user", F_EventUser, 1);
    Function_Add("event_perform_object", F_EventPerformObject, 3);
}
