/*
 * Puts the managed instances of the current room back to a saved frame and builds loose copies of
 * saved instances. A load sorts the live instances by the saved id list, reads all records once
 * without applying them, destroys the instances made later, and then reads the records again into
 * the live ones. Records carry no search key here: they are taken in turn, so the id list must be
 * in the order in which they were written. References are resolved after the last record.
 */
#include "multiplayer/Rollback_Restore.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Targets.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "multiplayer/Rollback_Deserialise.h"

#include <unordered_map>
#include <unordered_set>

namespace {
// Reading a record sets m_layer to the saved id while the room still has the instance on its old
// layer. This brings the two together: saved 5 with the room saying 3 moves the instance to layer
// 5. A saved -1 is left as it is.
void RestoreLayer(CInstance* instance)
{
    int32_t saved = instance->m_layer;
    if (saved == -1 || Run_CurrentRoom == nullptr)
        return;
    CLayer* layer = CLayerManager::GetLayerFromID(Run_CurrentRoom, saved);
    int32_t current = CLayerManager::GetInstanceLayerID(Run_CurrentRoom, instance->m_id);
    if (layer == nullptr) {
        // A saved layer the room no longer has: the instance keeps its membership.
        instance->m_layer = current;
        return;
    }
    if (layer->m_id != current) {
        // m_layer names the layer the instance is really on again before the move starts.
        instance->m_layer = current;
        CLayerManager::AddInstanceToLayer(Run_CurrentRoom, layer, instance);
    }
}

constexpr const char* kResurrectError = "Trying to resurrect an instance which has been deleted!";

// Serves both the checking and the applying read, told apart by context.apply. The reader comes by
// value, so a pass that fails or only checks does not move the caller's position.
bool ReadRecords(RollbackDeserialiseContext& context, RollbackReader in, const std::vector<int32_t>& order,
                 const std::unordered_map<int32_t, CInstance*>& live, RollbackReader* end)
{
    in.Get<int32_t>(); // the state's own count: the id list decides
    for (int32_t id : order) {
        const auto found = live.find(id);
        const bool gone = found == live.end();
        // Reached only while errors are suppressed, since Rollback_LoadInstances otherwise refuses
        // a missing id before any read.
        if (gone && context.apply) {
            KKErrorText(kResurrectError);
            if (!Rollback_ResurrectInstance(id, in, context) || in.Failed())
                return false;
            continue;
        }
        // An instance brought back takes its saved object: the check reads its record so.
        CInstance* instance = context.apply ? found->second : nullptr;
        if (!Rollback_DeserialiseInstance(context, in, instance, gone) || in.Failed())
            return false;
        // Has to follow the read, which supplies the saved layer id.
        if (context.apply)
            RestoreLayer(instance);
    }
    // Set only after every record has read.
    if (end)
        *end = in;
    return true;
}
} // namespace

bool Rollback_LoadInstances(RollbackReader& in, const uint32_t* idList, size_t idListBytes, int64_t frame,
                            std::string* error)
{
    // The list is a count followed by that many ids. 12 bytes have room for two ids, so a count of
    // 3 is refused. Dividing the size, not multiplying the count, keeps a huge count from
    // overflowing.
    if (idList == nullptr || idListBytes < 4 || (idListBytes - 4) / 4 < idList[0]) {
        *error = "rollback state without a whole instance-id list";
        return false;
    }
    uint32_t count = idList[0];
    std::vector<int32_t> order(idList + 1, idList + 1 + count);
    std::unordered_set<int32_t> saved(order.begin(), order.end());
    std::unordered_map<int32_t, CInstance*> live;
    std::vector<CInstance*> later;
    for (CInstance* instance = Run_CurrentRoom ? Run_CurrentRoom->m_pActiveTail : nullptr; instance != nullptr;
         instance = instance->m_pRoomPrev) {
        // A destroyed instance is not entered in `live`, so its id counts as missing if the state
        // names it.
        uint32_t flags = instance->m_instanceFlags;
        if ((flags & INSTANCE_MANAGED) == 0 || (flags & INSTANCE_DESTROYED) != 0)
            continue;
        if (saved.count(instance->m_id))
            live[instance->m_id] = instance;
        else if ((flags & INSTANCE_DESTROY_DEFERRED) == 0 || instance->m_deferredDestroyFrame > frame)
            later.push_back(instance);
    }
    // The error stops the load before anything changes; only while errors are suppressed does the
    // load go on and bring the instance back.
    for (int32_t id : order) {
        if (!live.count(id) && !g_ErrorsSuppressed) {
            *error = kResurrectError;
            return false;
        }
    }
    // A checking read first: nothing changes unless the whole state reads.
    RollbackDeserialiseContext check;
    check.instanceIds = order;
    if (!ReadRecords(check, in, order, live, nullptr)) {
        *error = check.error.empty() ? "rollback state ends early" : check.error;
        return false;
    }
    for (CInstance* instance : later)
        Instance_DestroyTarget(instance, instance, TARGET_SELF, false, true);
    RollbackDeserialiseContext context;
    context.instanceIds = order;
    context.apply = true;
    // On success this also moves the caller's reader past the records.
    bool ok = ReadRecords(context, in, order, live, &in);
    // Waits for all records, since a reference may point to an instance whose record comes later.
    Rollback_ResolveInstanceReferences(context);
    if (!context.error.empty())
        *error = context.error;
    return ok;
}

bool Rollback_ResurrectInstance(int32_t instanceId, RollbackReader& in, RollbackDeserialiseContext& context)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return false;
    // The object index is only a placeholder until the record supplies the saved one.
    auto* instance = new CInstance(0, 0, instanceId, g_InternalObjectIndex, false);
    if (!Rollback_DeserialiseInstance(context, in, instance, true)) {
        // The instance has not joined an object or the room yet, so freeing it is all the undoing
        // needed.
        KKObjectBase::FreeObject(instance, false);
        return false;
    }
    // Looked up after the read, because the index comes from the record. If the object does not
    // exist, the instance still enters the room, with a null object.
    CObject* object = Object_Data(instance->m_objectIndex);
    instance->m_pObject = object;
    if (object != nullptr)
        Object_AddInstance(object, instance);
    room->AddInstance(instance, nullptr, CRoom::EqualDepth::InFront);
    return true;
}

bool Rollback_DeserialiseDetachedInstances(RollbackReader& in, std::vector<CInstance*>* instances)
{
    int32_t count = in.Get<int32_t>();
    if (in.Failed() || !in.Holds(count, 188))
        return false;
    RollbackDeserialiseContext check;
    // Checks every record on a copy of the reader, so a bad state adds no instance to the list.
    RollbackReader probe = in;
    for (int32_t i = 0; i < count; i++)
        if (!Rollback_DeserialiseInstance(check, probe, nullptr, false))
            return false;
    RollbackDeserialiseContext context;
    context.apply = true;
    for (int32_t i = 0; i < count; i++) {
        auto* instance = new CInstance();
        // Listed before it is read, so the caller's list owns it from the start.
        instances->push_back(instance);
        Rollback_DeserialiseInstance(context, in, instance, true);
    }
    return true;
}

void Rollback_DeleteDetachedInstances(std::vector<CInstance*>& instances)
{
    for (CInstance* instance : instances)
        KKObjectBase::FreeObject(instance, false);
    // Leaves no dangling pointers behind, and a second call does nothing.
    instances.clear();
}
