#include "Files/Run/Run_Command.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth)
{
    if (Run_CurrentRoom == nullptr)
        return nullptr;
    if (!Object_Exists(objectIndex)) {
        KKError("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CInstance* instance = Run_CurrentRoom->CreateInstanceDepth(x, y, depth, objectIndex);
    PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    instance->m_instanceFlags |= INSTANCE_CREATED;
    return instance;
}

void Command_Destroy(KKObjectBase* object)
{
    if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE) {
        KKError("not an instance");
        return;
    }
    auto* instance = static_cast<CInstance*>(object);
    if ((instance->m_instanceFlags & INSTANCE_DESTROY_RUNNING) != 0)
        return;
    instance->m_instanceFlags |= INSTANCE_DESTROY_RUNNING;
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
    instance->m_instanceFlags |= INSTANCE_DESTROYED;
    if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
        g_DeactivatedListChanged = true;
    else
        g_ActiveListChanged = true;
}
