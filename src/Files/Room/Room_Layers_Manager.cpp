// The layer manager: layers and elements added, found, moved and removed, and instances placed on
// layers, keeping the room's list, its three maps and the element cache consistent.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Object.h"
#include "Files/Object/Object_Targets.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/GameFile/GameFile_Version.h"

#include <cctype>
#include <cmath>

namespace {
CRoomLayers* LayersOf(CRoom* room)
{
    // Both a null room and a room without layer data give null here, so callers make one check
    // before touching the list or the maps.
    return room != nullptr ? room->m_pLayers.get() : nullptr;
}

CInstance* LiveInstance(int32_t id)
{
    return static_cast<CInstance*>(Instance_FindByID(id));
}

bool WaitsDeactivated(const CInstance* instance)
{
    // This tests membership of the deactivated list, not INSTANCE_DEACTIVATED itself. The two
    // flags are separate: IsActiveInstanceElement reads the other one, so the two tests can
    // disagree about the same instance.
    return instance != nullptr && (instance->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) != 0;
}

bool IsActiveInstanceElement(const CLayerElementBase* e)
{
    // Other element types and instance elements with no instance attached both count as not
    // active, which ends the leading run that AddElementToLayer walks.
    if (e->m_type != LAYER_ELEMENT_INSTANCE)
        return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0;
}

void ForgetElement(CRoomLayers* layers, CLayerElementBase* element)
{
    // Has to run before the element is freed: GetElementFromID trusts the cached pointer by its id
    // alone, without asking the map, so a stale entry would hand out a pooled element. The
    // instance map is not touched, and callers that need that entry gone remove it themselves.
    layers->m_LayerElementLookup.Remove(element->m_id);
    if (layers->m_pCachedLayerElement == element)
        layers->m_pCachedLayerElement = nullptr;
}

void ClearInstanceLayer(CInstance* instance)
{
    if (instance == nullptr)
        return;
    // The flag and the layer id are reset together. AddInstance and AddInstanceToLayer refuse an
    // instance whose flag is still set, so clearing it is what allows the instance to be placed
    // again.
    instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
    instance->m_layer = -1;
}

void UnlinkLayer(CRoomLayers* layers, CLayer* layer)
{
    // The list and the id map must lose the layer together. The layer is not freed here and its
    // elements are not looked at, so the caller empties or hands over the elements first and calls
    // FreeLayer afterwards.
    layers->m_Layers.Remove(layer);
    layers->m_LayerLookup.Remove(layer->m_id);
}

// The first layer of the depth (only dynamic ones when asked); the walk ends at a greater depth.
CLayer* LayerAtDepth(CRoomLayers* layers, int32_t depth, bool dynamicOnly)
{
    // Stopping early is correct only while the list is in ascending depth order, which InsertLayer
    // and ChangeLayerDepth maintain. Among layers of equal depth the one nearest the front wins.
    for (CLayer* l = layers->m_Layers.m_pFirst; l != nullptr && l->m_depth <= depth; l = l->m_pNext)
        if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic))
            return l;
    return nullptr;
}

// The three runs of an element list: active instance elements, the middle, and from the first
// instance element waiting in the deactivated list to the end.
struct Runs {
    CLayerElementBase* activeFirst = nullptr;
    CLayerElementBase* activeLast = nullptr;
    CLayerElementBase* middleFirst = nullptr;
    CLayerElementBase* middleLast = nullptr;
    CLayerElementBase* deactivatedFirst = nullptr;
    CLayerElementBase* deactivatedLast = nullptr;
};

bool IsActiveRunElement(const CLayerElementBase* e)
{
    if (e->m_type != LAYER_ELEMENT_INSTANCE)
        return false;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    return instance != nullptr && !WaitsDeactivated(instance);
}

Runs SplitRuns(const LinkedList<CLayerElementBase>& list)
{
    Runs runs;
    CLayerElementBase* deactivated = nullptr;
    // The first waiting instance is located before anything else because it bounds the search for
    // the last active element: an active instance behind it belongs to the deactivated run.
    for (CLayerElementBase* e = list.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_type == LAYER_ELEMENT_INSTANCE &&
            WaitsDeactivated(static_cast<CLayerInstanceElement*>(e)->m_pInstance)) {
            deactivated = e;
            break;
        }
    CLayerElementBase* lastActive = nullptr;
    for (CLayerElementBase* e = list.m_pFirst; e != nullptr && e != deactivated; e = e->m_pNext)
        if (IsActiveRunElement(e))
            lastActive = e;
    if (lastActive != nullptr) {
        runs.activeFirst = list.m_pFirst;
        runs.activeLast = lastActive;
    }
    CLayerElementBase* middle = lastActive != nullptr ? lastActive->m_pNext : list.m_pFirst;
    // Equal pointers mean that nothing lies between the two outer runs. This also covers a list
    // that ends with its active run, or an empty list, where both are null.
    if (middle != deactivated) {
        runs.middleFirst = middle;
        runs.middleLast = deactivated != nullptr ? deactivated->m_pPrev : list.m_pLast;
    }
    if (deactivated != nullptr) {
        runs.deactivatedFirst = deactivated;
        runs.deactivatedLast = list.m_pLast;
    }
    return runs;
}

void AppendRun(LinkedList<CLayerElementBase>& list, CLayerElementBase* first, CLayerElementBase* last)
{
    if (first == nullptr)
        return;
    for (CLayerElementBase* e = first;;) {
        // The successor is read before the insert, since InsertLast relinks the element into the
        // new list. The loop stops at the run's last element rather than at null because the run
        // may be followed by the next run of the old list.
        CLayerElementBase* next = e->m_pNext;
        list.InsertLast(e);
        if (e == last)
            break;
        e = next;
    }
}

// S's elements join T in the order: S active, T active, S middle, T middle, S deactivated, T deactivated.
void MergeLayer(CRoomLayers* layers, CLayer* source, CLayer* target)
{
    // Elements and their instances are pointed at the target while the source list can still be
    // walked; once the runs are appended, its links belong to the merged list.
    for (CLayerElementBase* e = source->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        e->m_pLayer = target;
        if (e->m_type == LAYER_ELEMENT_INSTANCE)
            if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance)
                instance->m_layer = target->m_id;
    }
    // Both lists are split before the first append, as appending rewrites the links that SplitRuns
    // follows. For example, S with a1 m1 and T with a2 d2 become a1 a2 m1 d2.
    const Runs s = SplitRuns(source->m_elements);
    const Runs t = SplitRuns(target->m_elements);
    LinkedList<CLayerElementBase> merged;
    AppendRun(merged, s.activeFirst, s.activeLast);
    AppendRun(merged, t.activeFirst, t.activeLast);
    AppendRun(merged, s.middleFirst, s.middleLast);
    AppendRun(merged, t.middleFirst, t.middleLast);
    AppendRun(merged, s.deactivatedFirst, s.deactivatedLast);
    AppendRun(merged, t.deactivatedFirst, t.deactivatedLast);
    merged.m_Count = source->m_elements.m_Count + target->m_elements.m_Count;
    target->m_elements.m_pFirst = merged.m_pFirst;
    target->m_elements.m_pLast = merged.m_pLast;
    target->m_elements.m_Count = merged.m_Count;
    // The source is emptied before it is freed, so that it no longer refers to elements that now
    // belong to the target.
    source->m_elements = LinkedList<CLayerElementBase>();
    UnlinkLayer(layers, source);
    CLayerManager::FreeLayer(source);
}

// The instance's element leaves the layer and the maps; an emptied dynamic layer goes too. False
// when the instance has no element there.
bool TakeInstanceElement(CRoom* room, CLayer* layer, int32_t instanceId)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || layer == nullptr)
        return false;
    const auto* found = layers->m_InstanceElementLookup.Find(instanceId);
    CLayerInstanceElement* element = found != nullptr ? found->value : nullptr;
    if (element == nullptr || element->m_pLayer == nullptr)
        return false;
    // The map and the caller disagree about the layer. Nothing is changed in that case, and the
    // false result keeps RemoveInstanceFromLayer from clearing the instance's layer fields.
    if (element->m_pLayer != layer) {
        DebugConsole.Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                            layer->m_id);
        return false;
    }
    // All lookups drop the element before FreeElement returns it to its pool. The instance is
    // neither destroyed nor modified here; resetting its layer fields is left to the caller.
    ForgetElement(layers, element);
    layers->m_InstanceElementLookup.Remove(instanceId);
    layer->m_elements.Remove(element);
    CLayerManager::FreeElement(element);
    // The layer may be freed by this call, so a caller must not use its layer pointer after a true
    // result. RemoveLayer ignores the request if the layer is already being deleted.
    if (layer->m_dynamic && layer->m_elements.m_Count == 0)
        CLayerManager::RemoveLayer(room, layer->m_id);
    return true;
}
} // namespace

bool Layer_NamesEqual(const char* a, const char* b)
{
    // Only the letters A to Z are folded, by adding 32 ('A' is 65 and becomes 97, 'a'), so the
    // result does not depend on the locale and other bytes must match exactly. Neither pointer may
    // be null.
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb)
            return false;
        // One test for the terminator is enough: the folded bytes were equal, so if this string
        // ends, the other ends here too. A shorter string has already failed the comparison above.
        if (ca == 0)
            return true;
    }
}

bool Layer_HasScript(const RValue* value)
{
    // An object counts only if it is a method, and a numeric value only if it is zero or more, so
    // -1 means no script while 0 is a valid one. NaN and infinities are rejected, as are all other
    // kinds.
    switch (RValue_Kind(*value)) {
    case KIND_OBJECT:
        return value->pObj != nullptr && value->pObj->m_objectKind == OBJECT_KIND_METHOD;
    case KIND_NUMBER:
    case KIND_BOOL:
        return std::isfinite(value->val) && value->val >= 0.0;
    case KIND_INT32:
        return value->v32 >= 0;
    case KIND_INT64:
        return value->v64 >= 0;
    default:
        return false;
    }
}

// ---- layers ----

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name)
{
    // With a null room the layer is still created and returned with an id, but it is in no list or
    // map until InsertLayer is called for it.
    CLayer* layer = GetNewLayer();
    layer->m_id = NextLayerID();
    layer->m_depth = depth;
    layer->m_dynamic = false;
    layer->SetName(name);
    if (room != nullptr)
        InsertLayer(room, layer);
    return layer;
}

CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int32_t depth)
{
    CLayer* layer = AddLayer(room, depth, nullptr);
    // Setting the flag after the insertion is harmless, because InsertLayer orders by depth alone.
    // The flag lets the layer be merged by ChangeLayerDepth and removed once its last element is
    // taken out.
    layer->m_dynamic = true;
    return layer;
}

void CLayerManager::InsertLayer(CRoom* room, CLayer* layer)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || layer == nullptr)
        return;
    CLayer* before = layers->m_Layers.m_pFirst;
    // Passing equal depths puts the new layer behind its equals: with depths 0, 100, 200, a new
    // 100 lands between 100 and 200. If no layer is deeper, before is null and InsertBefore is
    // relied on to append.
    while (before != nullptr && before->m_depth <= layer->m_depth)
        before = before->m_pNext;
    layers->m_Layers.InsertBefore(before, layer);
    layers->m_LayerLookup.Insert(layer->m_id, layer);
}

void CLayerManager::RemoveLayer(CRoom* room, int32_t id)
{
    CRoomLayers* layers = LayersOf(room);
    CLayer* layer = GetLayerFromID(room, id);
    // Destroying the instances below can lead back here for the same layer, for instance when its
    // last element is taken. The m_deleting mark makes such a nested call return, so the layer is
    // unlinked and freed once.
    if (layer == nullptr || layer->m_deleting)
        return;
    layer->m_deleting = true;
    // The head is read afresh on each pass because the removed element has been freed and
    // destroying its instance may have changed the list further.
    while (CLayerElementBase* element = layer->m_elements.m_pFirst)
        RemoveElementFromLayer(room, layer, element, true);
    UnlinkLayer(layers, layer);
    FreeLayer(layer);
}

// Moves the layer within the sorted list, or merges it into another dynamic layer already at the
// new depth. After a merge the passed layer has been freed, so callers must not keep using the
// pointer.
void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || layer == nullptr || layer->m_depth == depth)
        return;
    const bool smaller = depth < layer->m_depth;
    layer->m_depth = depth;
    const bool mergeable = merge && layer->m_dynamic;
    LinkedList<CLayer>& list = layers->m_Layers;
    if (smaller) {
        // Walks towards the front and passes layers of equal depth, so without a merge the layer
        // ends up before its equals. In 0, 100, 200, changing 200 to 100 passes the old 100, stops
        // at 0 and inserts behind it.
        for (CLayer* walk = layer->m_pPrev; walk != nullptr; walk = walk->m_pPrev) {
            if (mergeable && walk->m_dynamic && walk->m_depth == depth) {
                MergeLayer(layers, layer, walk);
                return;
            }
            if (walk->m_depth < depth) {
                // If the stopping layer is already the direct neighbour, the order is right and
                // only the depth value had to change.
                if (layer->m_pPrev != walk) {
                    list.Remove(layer);
                    list.InsertAfter(walk, layer);
                }
                return;
            }
        }
        // No layer with a smaller depth exists in front, so the moved layer becomes the first.
        list.Remove(layer);
        list.InsertFirst(layer);
    } else {
        // The mirror case: equal depths are passed towards the back, so the layer lands behind its
        // equals. In 0, 100, 200, changing 0 to 100 stops at 200 and inserts before it.
        for (CLayer* walk = layer->m_pNext; walk != nullptr; walk = walk->m_pNext) {
            if (mergeable && walk->m_dynamic && walk->m_depth == depth) {
                MergeLayer(layers, layer, walk);
                return;
            }
            if (walk->m_depth > depth) {
                if (layer->m_pNext != walk) {
                    list.Remove(layer);
                    list.InsertBefore(walk, layer);
                }
                return;
            }
        }
        list.Remove(layer);
        list.InsertLast(layer);
    }
}

void CLayerManager::ChangeLayerDepthByID(CRoom* room, int32_t id, int32_t depth, bool merge)
{
    ChangeLayerDepth(room, GetLayerFromID(room, id), depth, merge);
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr)
        return nullptr;
    const auto* found = layers->m_LayerLookup.Find(id);
    return found != nullptr ? found->value : nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || name == nullptr)
        return nullptr;
    // Names need not be unique: the first match in depth order is returned. The comparison ignores
    // ASCII case, and layers without a name are skipped.
    for (CLayer* l = layers->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (l->m_pName != nullptr && Layer_NamesEqual(l->m_pName, name))
            return l;
    return nullptr;
}

int32_t CLayerManager::GetLayerDepth(CRoom* room, int32_t id)
{
    const CLayer* layer = GetLayerFromID(room, id);
    // A real layer can also have depth -1, so this result alone does not tell whether the layer
    // exists.
    return layer != nullptr ? layer->m_depth : -1;
}

CLayer* CLayerManager::GetLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    CRoomLayers* layers = LayersOf(room);
    return layers != nullptr ? LayerAtDepth(layers, depth, dynamicOnly) : nullptr;
}

CLayer* CLayerManager::GetLayerByIndex(CRoom* room, int32_t n)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || n < 0)
        return nullptr;
    CLayer* l = layers->m_Layers.m_pFirst;
    // The index counts from 0 in depth order. With three layers, 2 gives the last one and 3 runs
    // off the end and gives null.
    for (; l != nullptr && n > 0; --n)
        l = l->m_pNext;
    return l;
}

bool CLayerManager::IsLayerListSorted(CRoom* room)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr)
        return true;
    // Equal neighbours are in order; only a smaller depth after a larger one fails. A room without
    // layer data, like an empty list, counts as sorted.
    for (CLayer* l = layers->m_Layers.m_pFirst; l != nullptr && l->m_pNext != nullptr; l = l->m_pNext)
        if (l->m_pNext->m_depth < l->m_depth)
            return false;
    return true;
}

CLayer* CLayerManager::FirstLayer(CRoom* room)
{
    CRoomLayers* layers = LayersOf(room);
    return layers != nullptr ? layers->m_Layers.m_pFirst : nullptr;
}

int32_t CLayerManager::LayerCount(CRoom* room)
{
    CRoomLayers* layers = LayersOf(room);
    return layers != nullptr ? layers->m_Layers.m_Count : 0;
}

// ---- elements ----

void CLayerManager::AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd)
{
    if (layer == nullptr || element == nullptr)
        return;
    // There are three placements: at the back when asked, at the front for instances, and
    // otherwise right behind the leading active instances. Adding sprite S to I1 I2 B gives I1 I2
    // S B, so a newer non-instance element precedes older ones.
    LinkedList<CLayerElementBase>& list = layer->m_elements;
    if (atEnd) {
        list.InsertLast(element);
    } else if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        list.InsertFirst(element);
    } else {
        CLayerElementBase* after = nullptr;
        for (CLayerElementBase* e = list.m_pFirst; e != nullptr && IsActiveInstanceElement(e); e = e->m_pNext)
            after = e;
        // Without a leading active instance, after stays null and InsertAfter is relied on to put
        // the element at the front.
        list.InsertAfter(after, element);
    }
    element->m_pLayer = layer;
    // The element's id, and the instance id of an instance element, must be set before this point
    // because they are the map keys. Without layer data the element still joins the layer's list
    // but cannot be found by id.
    if (CRoomLayers* layers = LayersOf(room)) {
        layers->m_LayerElementLookup.Insert(element->m_id, element);
        if (element->m_type == LAYER_ELEMENT_INSTANCE) {
            auto* e = static_cast<CLayerInstanceElement*>(element);
            layers->m_InstanceElementLookup.Insert(e->m_instanceID, e);
        }
    }
}

// An element that finds no place goes back to its pool: no caller keeps one that was refused.
int32_t CLayerManager::AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool start)
{
    if (element == nullptr)
        return -1;
    if (room == nullptr || layer == nullptr) {
        FreeElement(element);
        return -1;
    }
    // The id is given before the insertion because AddElementToLayer uses it as a map key. The id
    // is returned even if linking fails; such an element stays on the layer, unlinked.
    element->m_id = NextElementID();
    AddElementToLayer(room, layer, element, false);
    if (start)
        LinkElementToRoom(room, layer, element);
    return element->m_id;
}

int32_t CLayerManager::AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool start,
                                            bool useDynamicLayer)
{
    CRoomLayers* layers = LayersOf(room);
    // With useDynamicLayer only a dynamic layer matches, and one is created if none is there.
    // Without it any layer at the depth will do, but none is created, and AddNewElement then frees
    // the element and returns -1.
    CLayer* layer = layers != nullptr ? LayerAtDepth(layers, depth, useDynamicLayer) : nullptr;
    if (layer == nullptr && layers != nullptr && useDynamicLayer)
        layer = AddDynamicLayer(room, depth);
    return AddNewElement(room, layer, element, start);
}

void CLayerManager::MarkElementLinked(CLayerElementBase* element)
{
    // Sets the mark without doing any setup, so LinkElementToRoom will skip this element while
    // StopElement will still act on it.
    element->m_bRuntimeDataInitialised = true;
}

void CLayerManager::LinkElementToRoom(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    // The flag makes linking happen once. Paths that return or fail without setting it leave the
    // element unlinked, so a later call can try again.
    if (element == nullptr || element->m_bRuntimeDataInitialised)
        return;
    switch (element->m_type) {
    case LAYER_ELEMENT_BACKGROUND:
    case LAYER_ELEMENT_SPRITE:
    case LAYER_ELEMENT_TILEMAP:
    case LAYER_ELEMENT_PARTICLES:
    case LAYER_ELEMENT_TILE:
        element->m_bRuntimeDataInitialised = true;
        break;
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        CInstance* instance = e->m_instanceID >= 0 ? LiveInstance(e->m_instanceID) : nullptr;
        // The instance may not exist yet; leaving the flag unset keeps the element available for
        // another attempt.
        if (instance == nullptr || layer == nullptr)
            return;
        CRoomLayers* layers = LayersOf(room);
        if (layers != nullptr && instance->m_layer != -1 && (instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0) {
            // The instance already has an element elsewhere: that one goes back to its pool.
            for (CLayer* l = layers->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
                if (l->m_id != instance->m_layer)
                    continue;
                for (CLayerElementBase* other = l->m_elements.m_pFirst; other != nullptr; other = other->m_pNext)
                    if (other != e && other->m_type == LAYER_ELEMENT_INSTANCE &&
                        static_cast<CLayerInstanceElement*>(other)->m_pInstance == instance) {
                        ForgetElement(layers, other);
                        l->m_elements.Remove(other);
                        FreeElement(other);
                        // The loop has to end here, since its step would read the next pointer of
                        // an element that has just been freed.
                        break;
                    }
                break;
            }
        }
        e->m_pInstance = instance;
        instance->m_instanceFlags |= INSTANCE_ON_LAYER;
        instance->m_layer = layer->m_id;
        element->m_bRuntimeDataInitialised = true;
        break;
    }
    case LAYER_ELEMENT_OLD_TILES: {
        auto* e = static_cast<CLayerTileListElement*>(element);
        // Old blocks are released first so that tiles are not appended behind those of an earlier
        // link. A missing record array sets the count to zero, and the loop then builds nothing.
        Layer_ReleaseTileBlocks(e);
        e->m_numTiles = e->m_pStoredTiles != nullptr ? e->m_numTiles : 0;
        for (int32_t i = 0; i < e->m_numTiles; ++i) {
            // Each block holds 32 tiles, and a new one is started at indices 0, 32, 64 and so on.
            // Seventy tiles give blocks of 32, 32 and 6, with index 33 in slot 1 of the second.
            if (i % 32 == 0)
                e->m_tiles.InsertLast(Layer_GetNewTileBlock());
            e->m_tiles.m_pLast->tiles[i % 32] = RoomTile_FromRecord(e->m_pStoredTiles[i]);
            ++e->m_tiles.m_pLast->m_used;
        }
        element->m_bRuntimeDataInitialised = true;
        break;
    }
    case LAYER_ELEMENT_SEQUENCE:
        // The flag takes the result of the start, so a sequence that could not be started stays
        // unlinked.
        element->m_bRuntimeDataInitialised =
            Layer_StartSequenceElement(room, static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
}

// Undoes linking but leaves the element on its layer and in the maps. An instance element is then
// kept with a null m_pInstance, the state in which AddInstanceToLayer can reuse it.
void CLayerManager::StopElement(CRoom* room, CLayerElementBase* element)
{
    if (element == nullptr || !element->m_bRuntimeDataInitialised)
        return;
    element->m_bRuntimeDataInitialised = false;
    switch (element->m_type) {
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (e->m_instanceID >= 0)
            if (CInstance* instance = LiveInstance(e->m_instanceID))
                ClearInstanceLayer(instance);
        e->m_pInstance = nullptr;
        break;
    }
    case LAYER_ELEMENT_OLD_TILES:
        Layer_ReleaseTileBlocks(static_cast<CLayerTileListElement*>(element));
        break;
    case LAYER_ELEMENT_SEQUENCE:
        Layer_StopSequenceElement(room, static_cast<CLayerSequenceElement*>(element));
        break;
    default:
        break;
    }
}

void CLayerManager::RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance)
{
    // Element types outside 1 to 8 are left alone: they are neither unlinked nor freed.
    if (element == nullptr || layer == nullptr || element->m_type < 1 || element->m_type > 8)
        return;
    CRoomLayers* layers = LayersOf(room);
    if (layers != nullptr)
        ForgetElement(layers, element);
    if (element->m_bRuntimeDataInitialised)
        StopElement(room, element);
    if (element->m_type == LAYER_ELEMENT_INSTANCE) {
        auto* e = static_cast<CLayerInstanceElement*>(element);
        if (layers != nullptr)
            layers->m_InstanceElementLookup.Remove(e->m_instanceID);
        const int32_t id = e->m_instanceID;
        // The instance is looked up by id again because StopElement has cleared m_pInstance, and
        // an element that was never linked did not have one set.
        CInstance* instance = id >= 0 ? LiveInstance(id) : nullptr;
        ClearInstanceLayer(instance);
        // By now the map entry and the instance's layer flag are gone, so if the destruction calls
        // RemoveInstance for this instance, that returns at once and the element is not freed
        // twice.
        if (destroyInstance && id != -14)
            Instance_DestroyTarget(nullptr, nullptr, id, true, false);
    }
    if (element->m_type == LAYER_ELEMENT_SEQUENCE)
        Layer_ReleaseSequenceElement(static_cast<CLayerSequenceElement*>(element));
    layer->m_elements.Remove(element);
    FreeElement(element);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool removeEmptyDynamicLayer, bool destroyInstance)
{
    CLayerElementBase* element = GetElementFromID(room, id);
    if (element == nullptr || element->m_pLayer == nullptr)
        return;
    // The layer is kept in a local because the element is freed by the next call, while the
    // emptiness test still needs its layer.
    CLayer* layer = element->m_pLayer;
    RemoveElementFromLayer(room, layer, element, destroyInstance);
    if (removeEmptyDynamicLayer && layer->m_dynamic && layer->m_elements.m_Count == 0)
        RemoveLayer(room, layer->m_id);
}

void CLayerManager::MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer)
{
    if (element == nullptr || layer == nullptr || element->m_pLayer == layer)
        return;
    if (element->m_pLayer != nullptr)
        element->m_pLayer->m_elements.Remove(element);
    CInstance* instance = nullptr;
    if (element->m_type == LAYER_ELEMENT_INSTANCE)
        instance = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
    // The instance must name the new layer before RelinkInstanceElement runs, as that looks the id
    // up and gives up if it is not found. AddElementToLayer puts an instance at the front; the
    // relink then sends a deactivated one to the back.
    if (instance != nullptr) {
        instance->m_layer = layer->m_id;
        instance->m_instanceFlags |= INSTANCE_ON_LAYER;
    }
    AddElementToLayer(room, layer, element, false);
    if (instance != nullptr)
        RelinkInstanceElement(room, instance);
}

CLayerElementBase* CLayerManager::GetElementFromID(CRoom* room, int32_t id, CLayer** outLayer)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr)
        return nullptr;
    // One recently found element is cached to spare repeated lookups. A failed search leaves the
    // cache as it was, and outLayer is written only on success.
    CLayerElementBase* element = layers->m_pCachedLayerElement;
    if (element == nullptr || element->m_id != id) {
        const auto* found = layers->m_LayerElementLookup.Find(id);
        if (found == nullptr)
            return nullptr;
        element = found->value;
        layers->m_pCachedLayerElement = element;
    }
    if (outLayer != nullptr)
        *outLayer = element->m_pLayer;
    return element;
}

CLayerElementBase* CLayerManager::GetElementFromName(CRoom* room, const char* name, CLayer** outLayer)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || name == nullptr)
        return nullptr;
    // Layers are searched in depth order, so if several elements share the name, the one on the
    // layer nearest the front is returned.
    for (CLayer* l = layers->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (CLayerElementBase* e = l->GetElementFromName(name)) {
            if (outLayer != nullptr)
                *outLayer = l;
            return e;
        }
    return nullptr;
}

// ---- instances ----

void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || instance == nullptr || !Runner_IsNewerGame() ||
        (instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0)
        return;
    // A layer id set beforehand is honoured if that layer exists in the room. Otherwise the
    // instance goes to a dynamic layer at its depth, which is created if needed.
    CLayer* layer = instance->m_layer != -1 ? GetLayerFromID(room, instance->m_layer) : nullptr;
    if (layer == nullptr) {
        // Truncation goes towards zero: 100.9 gives 100 and -1.7 gives -1. AddInstanceToLayer then
        // writes the layer's whole depth back to the instance.
        const auto depth = static_cast<int32_t>(std::trunc(instance->m_depth));
        layer = LayerAtDepth(layers, depth, true);
        if (layer == nullptr)
            layer = AddDynamicLayer(room, depth);
    }
    AddInstanceToLayer(room, layer, instance);
}

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || layer == nullptr || instance == nullptr ||
        (instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0)
        return;
    const auto* found = layers->m_InstanceElementLookup.Find(instance->m_id);
    CLayerInstanceElement* element = found != nullptr ? found->value : nullptr;
    // An element with an instance attached means the instance is already placed. One without is a
    // leftover of StopElement and is reused, keeping its element id.
    if (element != nullptr && element->m_pInstance != nullptr) {
        DebugConsole.Output("Attempting to add instance %d multiple times to a layer\n", instance->m_id);
        return;
    }
    const bool reused = element != nullptr;
    if (reused && element->m_pLayer != layer) {
        // An element kept on another layer moves to the one asked for, so the instance's layer
        // id and its element always agree.
        if (element->m_pLayer != nullptr)
            element->m_pLayer->m_elements.Remove(element);
        AddElementToLayer(room, layer, element, WaitsDeactivated(instance));
    }
    if (!reused) {
        // Both ids are filled in before the element reaches AddElementToLayer below, which
        // registers it under them.
        element = GetNewInstanceElement();
        element->m_id = NextElementID();
        element->m_instanceID = instance->m_id;
    }
    element->m_pInstance = instance;
    instance->m_instanceFlags |= INSTANCE_ON_LAYER;
    instance->m_layer = layer->m_id;
    instance->m_depth = static_cast<float>(layer->m_depth);
    // The linking work has been done by hand here, so the flag is set directly and
    // LinkElementToRoom will not repeat it.
    element->m_bRuntimeDataInitialised = true;
    // A new element goes to the back if its instance waits in the deactivated list, otherwise to
    // the front. A reused element already has a place and is relinked only when its instance is
    // deactivated.
    if (!reused)
        AddElementToLayer(room, layer, element, WaitsDeactivated(instance));
    else if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
        RelinkInstanceElement(room, instance);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || (instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0)
        return;
    CLayer* layer = GetLayerFromID(room, instance->m_layer);
    // The recorded layer no longer exists, so there is no list to take an element from and only
    // the instance's own fields are reset.
    if (layer == nullptr) {
        ClearInstanceLayer(instance);
        return;
    }
    RemoveInstanceFromLayer(room, layer, instance);
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    // The fields are cleared only if an element was really taken from this layer. The layer may be
    // gone by then, so only the instance is used afterwards.
    if (instance != nullptr && TakeInstanceElement(room, layer, instance->m_id))
        ClearInstanceLayer(instance);
}

void CLayerManager::RemoveInstanceIDFromLayer(CRoom* room, CLayer* layer, int32_t instanceId)
{
    // Works from the id alone and needs no instance object; the layer fields of an instance that
    // still exists are therefore not reset here.
    if (instanceId != -1)
        TakeInstanceElement(room, layer, instanceId);
}

void CLayerManager::RelinkInstanceElement(CRoom* room, CInstance* instance)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr || instance == nullptr || !Runner_IsNewerGame() ||
        (instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0 || GetLayerFromID(room, instance->m_layer) == nullptr)
        return;
    const auto* found = layers->m_InstanceElementLookup.Find(instance->m_id);
    CLayerInstanceElement* element = found != nullptr ? found->value : nullptr;
    if (element == nullptr || element->m_pLayer == nullptr)
        return;
    LinkedList<CLayerElementBase>& list = element->m_pLayer->m_elements;
    // Only the position in the same layer changes, so the maps stay valid. Deactivated instances
    // go to the back and others to the front, which keeps active ones in the leading run that
    // AddElementToLayer relies on.
    list.Remove(element);
    if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0)
        list.InsertLast(element);
    else
        list.InsertFirst(element);
}

int32_t CLayerManager::GetInstanceLayerID(CRoom* room, int32_t instanceId)
{
    CRoomLayers* layers = LayersOf(room);
    if (layers == nullptr)
        return -1;
    // The answer comes from the element map, not from the instance's own field, so it also works
    // for an element whose instance is not attached. No element, or one without a layer, gives -1.
    const auto* found = layers->m_InstanceElementLookup.Find(instanceId);
    if (found == nullptr || found->value->m_pLayer == nullptr)
        return -1;
    return found->value->m_pLayer->m_id;
}

int32_t CLayerManager::GetInstanceLayerIDField(const CInstance* instance)
{
    // A null instance gives 0, not the -1 that ClearInstanceLayer stores for an instance on no
    // layer, so callers can tell the two apart.
    return instance != nullptr ? instance->m_layer : 0;
}
