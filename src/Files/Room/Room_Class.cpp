/*
 * Creates, fills, empties and destroys rooms. The create methods build an instance, give it a
 * physics object and pass it to AddInstance, which enters it in the active list, the id map, the
 * layers and the collision tree. RemoveInstance and ClearInstances undo those registrations, and
 * the destructor raises clean-up events before it empties the room. Run_CurrentRoom is switched
 * for the time of the destruction, so order matters there.
 */
#include "Files/Room/Room_Class.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cinttypes>

namespace {
// Objects whose ancestors take part in collisions keep their instances in the collision tree too.
void InheritCollisionFlag(CInstance* instance)
{
    CObject* object = instance->m_pObject;
    if (object == nullptr || (object->m_flags & (OBJECT_COLLISION_EVENTS | OBJECT_IN_COLLISION_TREE)) != 0)
        return;
    for (const CObject* ancestor = object->m_pParent; ancestor != nullptr; ancestor = ancestor->m_pParent)
        if ((ancestor->m_flags & (OBJECT_COLLISION_EVENTS | OBJECT_IN_COLLISION_TREE)) != 0) {
            // The flag is stored on the object, so its later instances leave at the first test
            // instead of walking the ancestors again.
            object->m_flags |= OBJECT_IN_COLLISION_TREE;
            return;
        }
}

// A managed instance may not be made while the rollback keeps its state fixed.
void CheckManagedCreation(const CInstance* instance)
{
    if ((instance->m_instanceFlags & INSTANCE_MANAGED) != 0 && Rollback_RestrictedSection.depth > 0)
        KKError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                Rollback_RestrictedSection.reason);
}
} // namespace

CRoom::CRoom() : m_pLayers(std::make_unique<CRoomLayers>())
{
    Clear();
}

CRoom::~CRoom()
{
    CRoom* previous = Run_CurrentRoom;
    // Clean-up events run code that may look at the current room, so it has to be this one until
    // the end.
    Run_CurrentRoom = this;
    if (Runner_IsNewerGame())
        for (CInstance* instance = m_pActiveHead; instance != nullptr;) {
            // Read before the event, which may change the instance's links.
            CInstance* next = instance->m_pRoomNext;
            if ((instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT)) == 0)
                PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
            instance = next;
        }
    // Persistent instances on their way to the next room leave this one before it is emptied, in
    // games of either format, so that they keep their registration.
    for (CInstance* carried : Room_CarriedInstances)
        if (Room_Holds(this, carried))
            DetachInstance(carried);
    // Freed here because Clear only sets the caption pointer to null, which would leak the text.
    MemoryManager::Free(m_pCaption);
    m_pCaption = nullptr;
    MemoryManager::Free(m_pCreationCodeMarker);
    m_pCreationCodeMarker = nullptr;
    Clear();
    // Goes after Clear, since ClearInstances drops each instance's physics object and the world
    // owns the bodies.
    m_pPhysicsWorld.reset();
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    // If this room was the current one, null is stored rather than a pointer to a destroyed room.
    Run_CurrentRoom = previous == this ? nullptr : previous;
}

// Returns the room to its defaults, for the constructor as well as the destructor. The name, the
// creation code marker and the physics world are not touched, and the caption must already be
// freed by the caller.
void CRoom::Clear()
{
    m_hasDataEntry = false;
    m_pDataInstances.reset();
    m_pDataTiles.reset();
    m_pCaption = nullptr;
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    m_backgrounds.fill(RoomBackground{});
    m_viewsEnabled = false;
    m_clearWindow = false;
    m_clearDisplay = false;
    for (RoomView& view : m_views) {
        // The surface id outlives the reset. The camera id does so only in games of the older
        // format; in newer ones it becomes -1.
        const int32_t surface = view.surfaceId;
        const int32_t camera = view.cameraId;
        view = RoomView{};
        view.surfaceId = surface;
        view.cameraId = Runner_IsNewerGame() ? -1 : camera;
    }
    // Must come before CleanRoomLayers, because each instance is still taken out of its layer
    // here.
    ClearInstances();
    m_createdIds.clear();
    m_createdIds.shrink_to_fit();
    ClearTiles();
    CLayerManager::CleanRoomLayers(this);
    m_sequenceElements.clear();
    // The tree is built again for the current room, forgetting which objects it kept.
    Collision_RebuildTree(true);
    g_CollisionTreeHoldsAll = false;
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, Room_NewInstanceId(), objectIndex, true);
    instance->CreatePhysicsObject(this);
    AddInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, Room_NewInstanceId(), objectIndex, true);
    CheckManagedCreation(instance);
    // Set before AddInstance, so that the depth is in place when the instance is linked and given
    // a layer.
    instance->m_depth = static_cast<float>(depth);
    instance->CreatePhysicsObject(this);
    AddInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex)
{
    // Tested first, so a missing layer uses up no instance id.
    if (layer == nullptr)
        return nullptr;
    auto* instance = new CInstance(x, y, Room_NewInstanceId(), objectIndex, true);
    CheckManagedCreation(instance);
    instance->m_depth = static_cast<float>(layer->m_depth);
    instance->CreatePhysicsObject(this);
    AddInstance(instance, layer);
    return instance;
}

void CRoom::AddInstance(CInstance* instance, CLayer* layer, EqualDepth place)
{
    AddGlobalObjectReference(instance);
    InsertActive(instance, place);
    InstanceIdMap_Add(instance);
    if (layer != nullptr)
        CLayerManager::AddInstanceToLayer(this, layer, instance);
    else
        CLayerManager::AddInstance(this, instance);
    // Comes before the collision tree is told of the instance, so that an inherited flag is
    // already set on its object.
    InheritCollisionFlag(instance);
    Collision_AddInstance(instance);
}

// With dropReference false the global reference stays, which lets DetachInstance take an instance
// out of the room and leave it alive for the next one.
void CRoom::RemoveInstance(CInstance* instance, bool dropReference)
{
    CLayerManager::RemoveInstance(this, instance);
    InstanceIdMap_Remove(instance);
    instance->DropPhysicsObject();
    // Unlinked first: the instance's own list removal must not find it in any room's list.
    UnlinkInstance(instance);
    instance->RemoveFromLists();
    if (dropReference)
        RemoveGlobalObjectReference(instance);
}

void CRoom::DetachInstance(CInstance* instance)
{
    // Saved and put back, so the instance leaves with its object whatever the removal does to that
    // pointer.
    CObject* object = instance->m_pObject;
    RemoveInstance(instance, false);
    instance->m_pObject = object;
}

void CRoom::ClearInstances()
{
    for (CInstance** head : {&m_pActiveHead, &m_pDeactiveHead}) {
        for (CInstance* instance = *head; instance != nullptr;) {
            // Must be read now, as the links are set to null below.
            CInstance* next = instance->m_pRoomNext;
            CLayerManager::RemoveInstance(this, instance);
            InstanceIdMap_Remove(instance);
            instance->DropPhysicsObject();
            instance->m_pRoomNext = instance->m_pRoomPrev = nullptr;
            *head = next;
            // The head has already moved on: with A, B and C in the list, it points to B while A
            // is being removed, so the calls below do not find A at the front.
            instance->m_instanceFlags &= ~INSTANCE_IN_DEACTIVATED_LIST;
            instance->RemoveFromLists();
            RemoveGlobalObjectReference(instance);
            Run_RemoveInstanceFromLists(instance);
            instance = next;
        }
    }
    // The loop moves only the heads, so the tails and counts are reset here.
    m_pActiveHead = m_pActiveTail = m_pDeactiveHead = m_pDeactiveTail = nullptr;
    m_activeCount = m_deactiveCount = 0;
}

// Raises the clean-up event for the persistent instances that the destructor passes over. It walks
// the active list only and removes nothing itself.
void CRoom::CleanUpPersistentInstances()
{
    for (CInstance* instance = m_pActiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_PERSISTENT) != 0)
            PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
        instance = next;
    }
}

void CRoom::DumpActiveList()
{
    DebugConsole.Output("Dump active list\n");
    // Stops after 1000 instances, which bounds the output.
    int32_t shown = 0;
    for (CInstance* instance = m_pActiveHead; instance != nullptr && shown < 1000; instance = instance->m_pRoomNext) {
        // The address as "0x" and sixteen upper-case hexadecimal digits.
        DebugConsole.Output("0x%016" PRIXPTR "\t%f\t%s\n", reinterpret_cast<uintptr_t>(instance),
                            static_cast<double>(instance->m_depth), Object_GetName(instance->m_objectIndex));
        ++shown;
    }
}

void CRoom::AddEffectLayer(int32_t id)
{
    // An id is held once; adding it again changes nothing.
    if (std::find(m_effectLayers.begin(), m_effectLayers.end(), id) == m_effectLayers.end())
        m_effectLayers.push_back(id);
}

namespace {
// The first equal entry takes the last entry's place.
void RemoveSwapLast(std::vector<int32_t>& list, int32_t id)
{
    // Removing 7 from 4, 7, 9, 2 gives 4, 2, 9: nothing is shifted, but the order is not kept. An
    // absent id or an empty list returns before back() is used.
    const auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end())
        return;
    *it = list.back();
    list.pop_back();
}
} // namespace

void CRoom::RemoveEffectLayer(int32_t id)
{
    RemoveSwapLast(m_effectLayers, id);
}

void CRoom::ClearEffectLayers()
{
    m_effectLayers.clear();
}

void CRoom::AddSequenceElement(int32_t id)
{
    // Duplicates are kept here, unlike effect layers, and each removal takes out one: 5, 5 becomes
    // 5.
    m_sequenceElements.push_back(id);
}

void CRoom::RemoveSequenceElement(int32_t id)
{
    RemoveSwapLast(m_sequenceElements, id);
}
