/*
 * Finishes, changes and destroys instances by running their events in a fixed order around each
 * change of state. Creation runs PreCreate, copies the struct's variables and then runs Create; a
 * change of object runs the old object's closing events before the switch and the new one's
 * opening events after it. Destruction only marks the instance, and its flags keep the closing
 * events from running twice. The position commands first collect the instances at a point and then
 * apply the single-instance operation to each.
 */
#include "Files/Object/Object_Commands.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Services.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Script/Script_Main.h"

#include <vector>

namespace {
constexpr uint32_t kSequenceOwned = INSTANCE_SEQUENCE_CREATED | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRAWN;

RValue ObjectValue(KKObjectBase* object)
{
    RValue value{};
    value.kind = KIND_OBJECT;
    value.pObj = object;
    return value;
}

// Compares by identity: the bound self must be this very object, and a method bound to nothing or
// to another object does not count.
bool IsMethodBoundTo(const RValue* value, const KKObjectBase* self)
{
    if ((value->kind & KIND_MASK) != KIND_OBJECT || value->pObj == nullptr ||
        value->pObj->m_objectKind != OBJECT_KIND_METHOD)
        return false;
    const auto* method = static_cast<const CScriptRef*>(value->pObj);
    return (method->m_boundSelf.kind & KIND_MASK) == KIND_OBJECT && method->m_boundSelf.pObj == self;
}

// The write barrier follows the store so that the garbage collector learns of the new reference
// from method to self.
void Bind(CScriptRef* method, KKObjectBase* self)
{
    const RValue bound = ObjectValue(self);
    RValue_Copy(&method->m_boundSelf, &bound);
    GCWriteBarrier(method, self);
}

// A method object like the given one, bound to the instance.
CScriptRef* Rebound(const CScriptRef* method, KKObjectBase* instance)
{
    // The copy takes everything from the original but the bound self, which Bind sets last. The
    // original keeps its own binding.
    auto* copy = new CScriptRef(0, KIND_UNSET);
    copy->m_pCode = method->m_pCode;
    copy->m_pNativeFunction = method->m_pNativeFunction;
    copy->m_nativeArgumentCount = method->m_nativeArgumentCount;
    copy->m_functionIndex = method->m_functionIndex;
    RValue_Copy(&copy->m_capturedValue, &method->m_capturedValue);
    copy->m_pStaticPrototype = method->m_pStaticPrototype;
    if (method->m_pStaticPrototype != nullptr)
        GCWriteBarrier(copy, method->m_pStaticPrototype);
    copy->m_pCallHandler = method->m_pCallHandler;
    copy->m_pConstructHandler = method->m_pConstructHandler;
    copy->m_pName = method->m_pName;
    Bind(copy, instance);
    return copy;
}

void ChangeObject(CInstance* instance, int32_t objectIndex, bool perform)
{
    if (!Object_Exists(objectIndex)) {
        KKError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    // Changing to the same object does nothing at all: even with perform set, no event runs.
    if (instance->m_objectIndex == objectIndex)
        return;
    // An instance whose destruction has begun has already been given these two events, or is in
    // them now.
    if (perform && (instance->m_instanceFlags & INSTANCE_DESTROY_RUNNING) == 0) {
        PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
        PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
    }
    // The switch sits between the event pairs, because PerformInstanceEvent looks events up by the
    // instance's current object index.
    instance->SetObjectIndex(objectIndex);
    if (perform) {
        PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
        PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    }
}

// The active instances whose shape covers the point, taken before any of them is handled.
std::vector<CInstance*> InstancesAt(float x, float y)
{
    // Event code may add, change or destroy instances, so the room list is not walked while events
    // run.
    std::vector<CInstance*> found;
    for (CInstance* instance = Run_RoomInstances->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        if (Collision_Point(instance, x, y, true))
            found.push_back(instance);
    return found;
}
} // namespace

CInstance* Instance_FinishCreation(CInstance* instance, KKObjectBase* owner, KKObjectBase* creationStruct)
{
    if (instance == nullptr)
        return nullptr;
    if (owner != nullptr) {
        instance->m_instanceFlags |= kSequenceOwned;
        instance->m_pSequenceObject = owner;
        GCWriteBarrier(instance, owner);
    }
    // PreCreate runs first so that the struct's values replace what it set, and Create can already
    // read them.
    PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
    Instance_ApplyCreationStruct(instance, creationStruct);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    instance->m_instanceFlags |= INSTANCE_CREATED;
    return instance;
}

void Instance_ApplyCreationStruct(CInstance* instance, KKObjectBase* creationStruct)
{
    if (creationStruct == nullptr || creationStruct->m_pProperties == nullptr)
        return;
    // The struct's map is not changed below, but the writes may allocate: take the entries first.
    std::vector<std::pair<int32_t, RValue*>> entries;
    const PropertyMap::Element* elements = creationStruct->m_pProperties->Elements();
    // Walks every cell of the hash table; a hash of 0 marks an empty one.
    for (int32_t i = 0; i < creationStruct->m_pProperties->Capacity(); ++i)
        if (elements[i].hash != 0 && elements[i].value != nullptr)
            entries.emplace_back(elements[i].key, elements[i].value);
    for (const auto& [slot, value] : entries) {
        if ((value->kind & KIND_MASK) == KIND_UNSET)
            continue;
        // Slots below the base are written too but go no further, since only the others are looked
        // up by GetSlotRef.
        if (!g_VMServices.setValueDirect(instance, slot, ARRAY_INDEX_NO_INDEX, value) || slot < VARIABLE_ID_BASE)
            continue;
        RValue* stored = instance->GetSlotRef(slot);
        if (!IsMethodBoundTo(stored, creationStruct))
            continue;
        // The method pointer is taken before the slot is overwritten, as it is still needed for
        // the last bind. The instance ends up with the new copy, and the method it replaced is
        // bound to the instance as well.
        auto* method = static_cast<CScriptRef*>(stored->pObj);
        const RValue rebound = ObjectValue(Rebound(method, instance));
        RValue_Copy(stored, &rebound);
        GCWriteBarrier(instance, rebound.pObj);
        Bind(method, instance);
    }
}

void Command_ChangeObject(KKObjectBase* self, int32_t objectIndex, bool perform)
{
    if (!Object_Exists(objectIndex)) {
        KKError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    // The kind is tested before the cast, because a struct also arrives as a KKObjectBase.
    if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE) {
        KKError("not an instance");
        return;
    }
    ChangeObject(static_cast<CInstance*>(self), objectIndex, perform);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform)
{
    // Testing once up front gives one error for a missing object instead of one for each instance
    // found.
    if (!Object_Exists(objectIndex)) {
        KKError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    if (Run_RoomInstances == nullptr)
        return;
    for (CInstance* instance : InstancesAt(x, y))
        ChangeObject(instance, objectIndex, perform);
}

void Command_Destroy(KKObjectBase* object)
{
    if (object == nullptr || object->m_objectKind != OBJECT_KIND_INSTANCE) {
        KKError("not an instance");
        return;
    }
    auto* instance = static_cast<CInstance*>(object);
    // A Destroy event that destroys its own instance ends here, so the events cannot recurse.
    if ((instance->m_instanceFlags & INSTANCE_DESTROY_RUNNING) != 0)
        return;
    // Set before the events and not cleared here, so each instance runs them and is counted once.
    instance->m_instanceFlags |= INSTANCE_DESTROY_RUNNING;
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
    instance->m_instanceFlags |= INSTANCE_DESTROYED;
    ++g_DestroyedCount;
}

void Command_PositionDestroy(float x, float y)
{
    if (Run_RoomInstances == nullptr)
        return;
    // If one instance's events destroy another on the list, that one's turn returns at once.
    for (CInstance* instance : InstancesAt(x, y))
        Command_Destroy(instance);
}
