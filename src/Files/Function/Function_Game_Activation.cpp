/*
 * Switches instances of the current room on and off, by target, by region or all at once.
 * Candidates come from the room's two lists, from a with-iterator or from an instance id, and the
 * instance's flags decide what happens to them, because list membership lags behind while changes
 * wait in g_ActivationChanges. Bulk activation first copies its candidates into a vector and tests
 * the flags again just before each change. Where a deactivating call can spare the caller, it
 * switches the caller back on as its last step.
 */
#include "Files/Function/Function_Game_Family.h"

#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_InstanceState_List.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <vector>

// The instance lists are gathered afresh on every call: a list kept from an earlier call would miss
// the instances created since and could still hold those of a room already left.
namespace {
// Either of these flags makes Reactivatable refuse an instance.
constexpr uint32_t kDestroyedOrPending = INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED;

struct Region {
    // True acts on instances that touch the box, false on those wholly outside it.
    bool inside;
    float left, top, right, bottom;
};

Region ReadRegion(RValue* args)
{
    Region region{};
    region.left = KKGetFloat(args, 0);
    region.top = KKGetFloat(args, 1);
    // Scripts pass a width and a height: left 100 with width 50 gives right 150. The edges are not
    // swapped for a negative size, which leaves right below left.
    region.right = region.left + KKGetFloat(args, 2);
    region.bottom = region.top + KKGetFloat(args, 3);
    region.inside = KKGetBool(args, 4);
    return region;
}

// Changes of activation wait in the activation-change list until the room's lists are updated:
// meanwhile the active list may hold deactivated instances and the deactivated list active ones.
// Active: the active list, then (while changes wait) the deactivated list.
template <typename Visit> void ForEachActiveCandidate(Visit visit)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // The link is read after the visit, so a visitor must leave the instance in its list. It must
    // also test the flags itself, as nothing is filtered here.
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        visit(instance);
    // The count is read after the first walk, so a change queued by the visitor during that walk
    // brings in the second list too.
    if (g_ActivationChanges.count != 0)
        for (CInstance* instance = room->m_pDeactiveHead; instance != nullptr; instance = instance->m_pRoomNext)
            visit(instance);
}

std::vector<CInstance*> CollectActive()
{
    std::vector<CInstance*> found;
    ForEachActiveCandidate([&](CInstance* instance) {
        if (!Game_IsExcluded(instance))
            found.push_back(instance);
    });
    return found;
}

bool IsOnlyDeactivated(const CInstance* instance)
{
    // Of all the bits in the skip mask, the deactivated one must be set and no other.
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) == INSTANCE_DEACTIVATED;
}

// Deactivated: (while changes wait) those of the active list, then the deactivated list.
std::vector<CInstance*> CollectDeactivated()
{
    std::vector<CInstance*> found;
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return found;
    if (g_ActivationChanges.count != 0)
        for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
            if (IsOnlyDeactivated(instance))
                found.push_back(instance);
    for (CInstance* instance = room->m_pDeactiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        if (IsOnlyDeactivated(instance))
            found.push_back(instance);
    return found;
}

bool Reactivatable(const CInstance* instance)
{
    // Accepts null, so ReactivateSelf can pass on whatever Instance_OfSelf gives. Unlike
    // IsOnlyDeactivated, it looks at no flags beyond the destroy pair and the deactivated one.
    return instance != nullptr && (instance->m_instanceFlags & kDestroyedOrPending) == 0 &&
           (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0;
}

void ReactivateSelf(CInstance* self)
{
    CInstance* instance = Instance_OfSelf(self);
    if (Reactivatable(instance))
        instance->Activate();
}

void RefreshBox(CInstance* instance)
{
    // Has to run before BoxOutside, which reads the stored edges as they are and would otherwise
    // judge by stale ones.
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
}

bool BoxOutside(const CInstance* instance, const Region& region)
{
    // The comparisons are strict, so a box that just touches an edge is not outside: bbox left 150
    // against region right 150 still counts as touching.
    return instance->m_bboxTop > region.bottom || region.top > instance->m_bboxBottom ||
           instance->m_bboxLeft > region.right || region.left > instance->m_bboxRight;
}

// Instances without a sprite or mask are placed by their position alone.
bool OutsideForActivation(CInstance* instance, const Region& region)
{
    if (!Sprite_Exists(instance->m_spriteIndex) && !Sprite_Exists(instance->m_maskIndex))
        return region.top > instance->m_y || instance->m_x > region.right || region.left > instance->m_x ||
               instance->m_y > region.bottom;
    RefreshBox(instance);
    return BoxOutside(instance, region);
}
} // namespace

void F_InstanceDeactivateAll(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Run_CurrentRoom == nullptr)
        return;
    const bool notMe = KKGetBool(args, 0);
    for (CInstance* instance : CollectActive())
        if (!Game_IsExcluded(instance))
            instance->Deactivate();
    // The caller was deactivated with the rest and is activated again here. Unlike ReactivateSelf,
    // this does not ask for the deactivated flag first.
    if (notMe) {
        CInstance* instance = Instance_OfSelf(self);
        if (instance != nullptr && (instance->m_instanceFlags & kDestroyedOrPending) == 0)
            instance->Activate();
    }
}

void F_InstanceDeactivateObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    if (Run_CurrentRoom == nullptr)
        return;
    WithIterator it;
    WithIterator_Init(&it, KKGetInt32(args, 0), self, other, false);
    for (KKObjectBase* object = WithIterator_Next(&it); object != nullptr;
         WithIterator_Advance(&it), object = WithIterator_Next(&it)) {
        auto* instance = static_cast<CInstance*>(object);
        // The kind is tested before the cast pointer is used, so objects of other kinds in the
        // iteration are passed over.
        if (object->m_objectKind == OBJECT_KIND_INSTANCE && !Game_IsExcluded(instance))
            instance->Deactivate();
    }
}

void F_InstanceDeactivateRegion(RValue*, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (Run_CurrentRoom == nullptr)
        return;
    const Region region = ReadRegion(args);
    const bool notMe = KKGetBool(args, 5);
    ForEachActiveCandidate([&](CInstance* instance) {
        if (Game_IsExcluded(instance))
            return;
        // The box decides for every instance here; placing by position alone serves activation
        // only.
        RefreshBox(instance);
        // The two values must differ: not outside when inside is wanted, or outside when it is
        // not.
        if (BoxOutside(instance, region) != region.inside)
            instance->Deactivate();
    });
    if (notMe)
        ReactivateSelf(self);
}

void F_InstanceActivateAll(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // Without a current room the vector is empty, so no separate check is needed.
    for (CInstance* instance : CollectDeactivated()) {
        if (!IsOnlyDeactivated(instance))
            continue;
        // Queues the change and clears the flag directly instead of calling Activate. An instance
        // that already waits in the list is not added twice.
        PointerList_AddUnique(&g_ActivationChanges, instance);
        instance->SetDeactivated(false);
    }
}

void F_InstanceActivateObject(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    if (Run_CurrentRoom == nullptr)
        return;
    const int32_t target = KKGetInt32(args, 0);
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        ReactivateSelf(target == TARGET_SELF ? self : other);
        return;
    }
    // From this base upwards the target is one instance's id. An id that finds nothing, or finds
    // another kind of object, changes nothing and never falls through to the object match below.
    if (target >= TARGET_INSTANCE_BASE) {
        KKObjectBase* object = Instance_FindByID(target);
        if (object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE)
            ReactivateSelf(static_cast<CInstance*>(object));
        return;
    }
    for (CInstance* instance : CollectDeactivated()) {
        if (!IsOnlyDeactivated(instance))
            continue;
        // Instances of descendant objects match their ancestor's index as well. The null test
        // covers an instance that has no object to ask.
        const bool matches = target == TARGET_ALL || instance->m_objectIndex == target ||
                             (instance->m_pObject != nullptr && instance->m_pObject->IsDescendantOf(target));
        if (matches)
            instance->Activate();
    }
}

void F_InstanceActivateRegion(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Region region = ReadRegion(args);
    // The flags are tested here rather than in a separate pass, so each instance is judged by its
    // state when its turn comes.
    for (CInstance* instance : CollectDeactivated())
        if (OutsideForActivation(instance, region) != region.inside && Reactivatable(instance))
            instance->Activate();
}
