/*
 * Keeps the object records in a table by index and completes their event maps, so that finding an
 * event, inherited or not, takes one map lookup. Object_Load reads the records, and
 * Object_PrepareAll links parents and hands event pointers down to descendants;
 * Create_Object_Lists must follow, as it builds the per-event lists and collision pairs from the
 * finished maps. One CEvent can thus sit in several maps and under several keys, and it belongs to
 * the record whose index is its m_owner. Deleting goes by that owner, or an event would be freed
 * twice.
 */
#include "Files/Object/Object_Class.h"

#include "Files/Base/Console.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Platform/cArray.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Host/Os/Clock.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

int32_t g_ObjectCount = 0;
int32_t g_InternalObjectIndex = 0;
uint32_t Object_SpriteMarker = 0;
bool g_ManagedObjectExists = false;

namespace {
constexpr int32_t kListTypes = 15;
constexpr int32_t kListSubtypes = 256;
constexpr int32_t kListGrowth = 5;
// Bit of the feature flags that asks for the full collision-pair mode.
constexpr uint64_t kFeatureCollisionPairs = uint64_t{1} << 57;

// Records by object index; an empty slot is null.
cArray<CObject*> s_objects;
// Static storage starts these as zeroes, which is a valid empty list. A row is wider than the
// largest count from ListedSubtypes (129).
ObjectEventList s_lists[kListTypes][kListSubtypes];
std::unordered_set<uint64_t> s_collisionPairs;

// Whatever a load left is freed when the process ends (defined last, so destroyed first).
struct TableGuard {
    ~TableGuard() { Object_FreeAll(); }
} s_tableGuard;

// Number of subtypes that have a list for an event type; 0 for a type without lists.
int32_t ListedSubtypes(int32_t type)
{
    // The counts are exclusive bounds: EVENT_ALARM has lists for subtypes 0 to 12. Collision
    // events take the default; their subtype is an object index, and CreateColPairs handles them.
    switch (type) {
    case EVENT_CREATE:
    case EVENT_DESTROY:
    case EVENT_PRECREATE:
        return 1;
    case EVENT_ALARM:
        return 13;
    case EVENT_STEP:
        return 17;
    case EVENT_DRAW:
        return 78;
    case EVENT_KEYBOARD:
    case EVENT_MOUSE:
    case EVENT_OTHER:
    case EVENT_KEYPRESS:
    case EVENT_KEYRELEASE:
    case EVENT_GESTURE:
        return 129;
    default:
        return 0;
    }
}

// A full list grows by kListGrowth slots, so the first append takes capacity from 0 to 5 and the
// sixth to 10. The fields change only once the new block exists; without one the index is left out
// and the list stays consistent.
void Append(ObjectEventList& list, int32_t index)
{
    if (list.count == list.capacity) {
        const int32_t capacity = list.capacity + kListGrowth;
        void* items = MemoryManager::ReAlloc(list.items, uint64_t(capacity) * sizeof(int32_t), __FILE__, __LINE__);
        if (items == nullptr)
            return;
        list.items = static_cast<int32_t*>(items);
        list.capacity = capacity;
    }
    list.items[list.count++] = index;
}

// Ordering the indices makes the key the same in both directions: (3, 7) and (7, 3) both give
// 0x0000000700000003.
uint64_t PairKey(int32_t a, int32_t b)
{
    const uint32_t high = static_cast<uint32_t>(a > b ? a : b);
    const uint32_t low = static_cast<uint32_t>(a > b ? b : a);
    return uint64_t{high} << 32 | low;
}

int32_t KeyType(int64_t key)
{
    return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32);
}

int32_t KeySubtype(int64_t key)
{
    return static_cast<int32_t>(static_cast<uint64_t>(key) & 0xFFFFFFFFu);
}

// Adds the event under (4, child) for every child of the target and their children, skipping a
// child that already has its own entry together with its whole subtree.
void ExpandCollision(CObject* object, CEvent* event, CObject* target)
{
    const ChildMap::Element* children = target->m_children.Elements();
    std::vector<CObject*> order;
    for (int32_t i = 0; i < target->m_children.Capacity(); ++i)
        if (children[i].hash != 0)
            order.push_back(children[i].value);
    // A child with its own entry is passed over because InheritEvents expands that entry
    // separately, so the nearest ancestor with an entry decides. With A under R, B under A and
    // entries against both R and A, (4, B) gets A's event whichever is expanded first.
    for (CObject* child : order) {
        const int64_t key = Event_Key(EVENT_COLLISION, child->m_index);
        if (object->m_events.Find(key) != nullptr)
            continue;
        object->m_events.Insert(key, event);
        ExpandCollision(object, event, child);
    }
}

// A record at the index of the internal object's kind: no events, a generated name.
CObject* MakeInternalObject(int32_t index)
{
    auto* object = new CObject(index);
    char name[64];
    std::snprintf(name, sizeof name, "__KKInternalObject__%d", index);
    object->SetName(name);
    return object;
}

// Takes ownership of the record and grows the table when needed; a record already in the slot is
// deleted.
void Store(int32_t index, CObject* object)
{
    if (uint64_t(index) >= s_objects.Length())
        s_objects.SetLength(uint64_t(index) + 1);
    delete s_objects[uint64_t(index)];
    s_objects[uint64_t(index)] = object;
}

// Collects the entries of an event map (the map may change while they are used).
std::vector<std::pair<int64_t, CEvent*>> Entries(const EventMap& map)
{
    std::vector<std::pair<int64_t, CEvent*>> entries;
    const EventMap::Element* elements = map.Elements();
    for (int32_t i = 0; i < map.Capacity(); ++i)
        if (elements[i].hash != 0)
            entries.emplace_back(elements[i].key, elements[i].value);
    return entries;
}
} // namespace

CObject::CObject(int32_t index) : m_index(index) {}

CObject::~CObject()
{
    Clear();
}

void CObject::Clear()
{
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    // A collision event is stored once for its target and again for each of the target's
    // descendants: each record is deleted once.
    std::unordered_set<CEvent*> owned;
    // Events with another owner are inherited and stay with that owner. The owner is read from the
    // event, so every event in the map must still exist here.
    for (const auto& [key, event] : Entries(m_events))
        if (event->m_owner == m_index)
            owned.insert(event);
    for (CEvent* event : owned)
        delete event;
    m_events.Init(8);
    m_children.Init(4);
    MemoryManager::Free(m_pPhysicsVertices);
    m_pPhysicsVertices = nullptr;
    m_instances.Clear();
    m_descendantInstances.Clear();
    m_pParent = nullptr;
    m_usesPhysics = m_isSensor = m_awake = m_kinematic = false;
    m_collisionShape = m_collisionGroup = m_vertexCount = 0;
    m_density = m_restitution = m_linearDamping = m_angularDamping = m_friction = 0.0f;
    m_flags = OBJECT_VISIBLE | OBJECT_COLLISION_CAPABLE;
    m_spriteIndex = -1;
    m_depth = 0;
    m_parentIndex = -1;
    m_maskIndex = -1;
}

void CObject::SetName(const char* name)
{
    // The old text is freed before the new one is copied, so the argument must not point into the
    // current m_pName.
    MemoryManager::Free(m_pName);
    m_pName = name != nullptr ? KKStrDup(name) : nullptr;
}

bool CObject::LoadFromChunk(const ByteReader& file, uint32_t entryOffset)
{
    Clear();
    ByteReader r = file.At(entryOffset);
    const uint32_t nameOffset = r.U32();
    const uint32_t spriteWord = r.U32();
    const bool visible = r.U32() != 0;
    const bool managed = r.U32() != 0;
    const bool solid = r.U32() != 0;
    m_depth = r.I32();
    const bool persistent = r.U32() != 0;
    m_parentIndex = r.I32();
    m_maskIndex = r.I32();
    const uint32_t version = g_GeneralSettings.formatVersion;
    if (version >= 6) {
        m_usesPhysics = r.U32() != 0;
        m_isSensor = r.U32() != 0;
        m_collisionShape = r.I32();
        m_density = r.F32();
        m_restitution = r.F32();
        m_collisionGroup = r.I32();
        m_linearDamping = r.F32();
        m_angularDamping = r.F32();
        const int32_t vertices = r.I32();
        // Formats 6 to 8 have no words for these and get 0.2 and true; below 6 the values set by
        // Clear stay.
        m_friction = 0.2f;
        m_awake = true;
        if (version >= 9) {
            m_friction = r.F32();
            m_awake = r.U32() != 0;
            m_kinematic = r.U32() != 0;
        }
        // A vertex is two floats, so 40 remaining bytes admit at most 5. Checking before the
        // allocation keeps a damaged count from asking for more memory than the file could fill.
        if (vertices < 0 || !r.Ok() || uint64_t(vertices) > r.Remaining() / 8) {
            Form_LoadError("object entry at offset %u: %d physics vertices do not fit the file", entryOffset, vertices);
            return false;
        }
        m_vertexCount = vertices;
        if (vertices > 0) {
            m_pPhysicsVertices = static_cast<float*>(KK_ALLOC(uint64_t(vertices) * 8, false));
            for (int32_t i = 0; i < vertices * 2; ++i)
                m_pPhysicsVertices[i] = r.F32();
        }
    }
    const uint32_t typeCount = r.Count(4);
    std::vector<uint32_t> typeOffsets(typeCount);
    for (uint32_t& offset : typeOffsets)
        offset = r.U32();
    const char* name = nullptr;
    if (!r.Ok()) {
        Form_LoadError("object entry at offset %u does not lie in the file", entryOffset);
        return false;
    }
    if (!Form_ReadString(file, nameOffset, &name, "object name"))
        return false;
    SetName(name);
    // With bits 28 to 30 clear, the top bit is a marker and the rest the index: 0x80000005 sets
    // the marker and gives sprite 5. Otherwise the word is taken whole, so 0xFFFFFFFF stays -1.
    if ((spriteWord & 0x70000000u) == 0) {
        Object_SpriteMarker |= spriteWord & 0x80000000u;
        m_spriteIndex = static_cast<int32_t>(spriteWord & 0x7FFFFFFFu);
    } else {
        m_spriteIndex = static_cast<int32_t>(spriteWord);
    }
    m_flags = (m_flags & ~(OBJECT_VISIBLE | OBJECT_MANAGED | OBJECT_SOLID | OBJECT_PERSISTENT)) |
              (visible ? OBJECT_VISIBLE : 0) | (managed ? OBJECT_MANAGED : 0) | (solid ? OBJECT_SOLID : 0) |
              (persistent ? OBJECT_PERSISTENT : 0);
    if (managed)
        g_ManagedObjectExists = true;

    // The position in the outer list is the event type, and offset 0 means no events of that type.
    // Each event starts with its subtype, and the rest of its data follows 4 bytes later.
    for (uint32_t type = 0; type < typeCount; ++type) {
        if (typeOffsets[type] == 0)
            continue;
        ByteReader list = file.At(typeOffsets[type]);
        const uint32_t count = list.Count(4);
        for (uint32_t k = 0; k < count && list.Ok(); ++k) {
            const uint32_t eventOffset = list.U32();
            int32_t subtype = 0;
            if (!file.ReadAt(eventOffset, subtype)) {
                Form_LoadError("object %s: the event at offset %u does not lie in the file", name, eventOffset);
                return false;
            }
            auto* event = new CEvent();
            event->m_owner = m_index;
            const int64_t key = Event_Key(static_cast<int32_t>(type), subtype);
            // The event is not in the map yet, so a failure has to delete it here; those inserted
            // earlier go with the record when Object_Load frees the table.
            if (!event->LoadFromChunk(file, eventOffset + 4)) {
                delete event;
                return false;
            }
            if (const EventMap::Element* old = m_events.Find(key))
                delete old->value; // a second entry for the same event replaces the first
            m_events.Insert(key, event);
        }
        if (!list.Ok()) {
            Form_LoadError("object %s: the event list of type %u does not lie in the file", name, type);
            return false;
        }
    }
    return true;
}

CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const
{
    const EventMap::Element* element = m_events.Find(Event_Key(type, subtype));
    return element != nullptr ? element->value : nullptr;
}

// Goes by the owner, not by how the entry came about: an own collision event also counts under the
// keys it was expanded to.
CEvent* CObject::GetOwnEvent(int32_t type, int32_t subtype) const
{
    CEvent* event = GetEvent(type, subtype);
    return event != nullptr && event->m_owner == m_index ? event : nullptr;
}

// Follows the parent links upward; an object is not its own descendant. The walk ends because
// Object_PrepareAll refuses a link that would close a loop.
bool CObject::IsDescendantOf(int32_t objectIndex) const
{
    for (const CObject* ancestor = m_pParent; ancestor != nullptr; ancestor = ancestor->m_pParent)
        if (ancestor->m_index == objectIndex)
            return true;
    return false;
}

void CObject::RemoveInheritedEvents()
{
    for (const auto& [key, event] : Entries(m_events))
        if (event->m_owner != m_index)
            m_events.Remove(key);
}

// Goes from the nearest ancestor upward and fills only missing keys, so the closest definition
// wins. Walking the whole chain makes the table order irrelevant: if 5 is the parent of 0 and 9
// the parent of 5, object 0 gets 9's events even before 5 has them.
void CObject::InheritParentEvents()
{
    for (const CObject* ancestor = m_pParent; ancestor != nullptr; ancestor = ancestor->m_pParent)
        for (const auto& [key, event] : Entries(ancestor->m_events))
            if (m_events.Find(key) == nullptr)
                m_events.Insert(key, event);
}

void CObject::InheritEvents()
{
    // The flag makes this happen once, whether the call comes from the table loop or from a child.
    if ((m_flags & OBJECT_EVENTS_PREPARED) != 0)
        return;
    // The parent must be complete first, since its expanded collision entries are copied below.
    if (m_pParent != nullptr && (m_pParent->m_flags & OBJECT_EVENTS_PREPARED) == 0)
        m_pParent->InheritEvents();
    std::vector<std::pair<CEvent*, CObject*>> collected;
    for (const auto& [key, event] : Entries(m_events)) {
        if (KeyType(key) != EVENT_COLLISION)
            continue;
        CObject* target = Object_Data(KeySubtype(key));
        if (target != nullptr && target->m_children.Count() > 0)
            collected.emplace_back(event, target);
    }
    for (const auto& [event, target] : collected)
        ExpandCollision(this, event, target);
    // The expansions above come first and the parent's entries only fill gaps, so what this object
    // expands beats what the parent expanded. Targets absent from the table are passed over.
    if (m_pParent != nullptr)
        for (const auto& [key, event] : Entries(m_pParent->m_events))
            if (KeyType(key) == EVENT_COLLISION && Object_Exists(KeySubtype(key)) && m_events.Find(key) == nullptr)
                m_events.Insert(key, event);
    m_flags |= OBJECT_EVENTS_PREPARED;
}

void Object_InitTable()
{
    Object_FreeAll();
}

bool Object_Load(const FormChunk& chunk)
{
    Object_FreeAll();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok() || count > uint32_t(OBJECT_INDEX_LIMIT)) {
        Form_LoadError("the object count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    g_ObjectCount = static_cast<int32_t>(count);
    s_objects.SetLength(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        if (offset == 0)
            continue;
        auto* object = new CObject(static_cast<int32_t>(i));
        // Stored before it is read, so that Object_FreeAll also deletes a half-read record.
        s_objects[i] = object;
        if (!object->LoadFromChunk(chunk.File(), offset)) {
            Object_FreeAll();
            return false;
        }
    }
    // The internal object is added after the preparation, so no loaded object can be linked to it
    // as a child. With 40 entries it gets index 40, and g_ObjectCount becomes 41.
    Object_PrepareAll();
    g_InternalObjectIndex = g_ObjectCount;
    Store(g_ObjectCount, MakeInternalObject(g_ObjectCount));
    ++g_ObjectCount;
    return true;
}

void Object_PrepareAll()
{
    // This pass only links. A record may name a parent with a higher index, so inheritance has to
    // wait until every link is in place.
    for (uint64_t i = 0; i < s_objects.Length(); ++i) {
        CObject* object = s_objects[i];
        if (object == nullptr || object->m_parentIndex < 0 || object->m_parentIndex >= OBJECT_INDEX_LIMIT)
            continue;
        CObject* parent = Object_Data(object->m_parentIndex);
        if (parent == nullptr)
            continue;
        // The test sees the links made so far, so the one that would close a loop is refused. If 1
        // names 2 and 2 names 1, object 1 gets its parent and object 2 stays without one.
        bool cycle = parent == object || parent->IsDescendantOf(object->m_index);
        if (cycle) {
            DebugConsole.Output("Object %s: parent %s would make a cycle, ignored\n", Object_GetName(object->m_index),
                                Object_GetName(parent->m_index));
            continue;
        }
        object->m_pParent = parent;
        parent->m_children.Insert(object->m_index, object);
    }
    const int64_t start = Timing_Time();
    // Inherited events must reach every map before the next loop expands collisions. An expanded
    // entry occupies its key, and an event inherited later under that key would be turned away.
    for (uint64_t i = 0; i < s_objects.Length(); ++i)
        if (s_objects[i] != nullptr)
            s_objects[i]->InheritParentEvents();
    for (uint64_t i = 0; i < s_objects.Length(); ++i)
        if (s_objects[i] != nullptr)
            s_objects[i]->InheritEvents();
    DebugConsole.Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Time() - start));
}

CObject* Object_Data(int32_t index)
{
    return index >= 0 && uint64_t(index) < s_objects.Length() ? s_objects[uint64_t(index)] : nullptr;
}

bool Object_Exists(int32_t index)
{
    return Object_Data(index) != nullptr;
}

// An absent object gives a placeholder and a nameless one an empty text, never null. The pointer
// lasts until the record is renamed or deleted.
const char* Object_GetName(int32_t index)
{
    const CObject* object = Object_Data(index);
    if (object == nullptr)
        return "<undefined>";
    return object->m_pName != nullptr ? object->m_pName : "";
}

int32_t Object_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (uint64_t i = 0; i < s_objects.Length(); ++i)
        if (s_objects[i] != nullptr && s_objects[i]->m_pName != nullptr &&
            std::strcmp(s_objects[i]->m_pName, name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t Object_Add()
{
    // New records go at the end; a slot emptied by Object_Delete is not reused. The record starts
    // without parent or events.
    const int32_t index = g_ObjectCount;
    Store(index, MakeInternalObject(index));
    ++g_ObjectCount;
    return index;
}

bool Object_Delete(int32_t index)
{
    CObject* object = Object_Data(index);
    if (object == nullptr)
        return true;
    // Nothing may keep pointing at the record or at the events it owns.
    for (uint64_t i = 0; i < s_objects.Length(); ++i) {
        CObject* other = s_objects[i];
        if (other == nullptr || other == object)
            continue;
        for (const auto& [key, event] : Entries(other->m_events))
            if (event->m_owner == index)
                other->m_events.Remove(key);
        // Children become parentless; they are not moved up to the grandparent.
        if (other->m_pParent == object)
            other->m_pParent = nullptr;
    }
    if (object->m_pParent != nullptr)
        object->m_pParent->m_children.Remove(index);
    // Must run while the parent link is intact: the ancestors' lists hold the instances of this
    // object and of its descendants, and all of these leave them.
    for (auto* node = object->m_descendantInstances.Head(); node != nullptr; node = node->next)
        for (CObject* ancestor = object->m_pParent; ancestor != nullptr; ancestor = ancestor->m_pParent)
            ancestor->m_descendantInstances.Remove(node->value);
    for (auto* node = object->m_instances.Head(); node != nullptr; node = node->next)
        node->value->m_pObject = nullptr;
    // The slot is emptied but not closed, so g_ObjectCount and the indices of other objects stay
    // the same.
    s_objects[uint64_t(index)] = nullptr;
    delete object;
    return true;
}

void Object_FreeAll()
{
    Object_FreeLists();
    for (uint64_t i = 0; i < s_objects.Length(); ++i) {
        if (s_objects[i] == nullptr)
            continue;
        // Instances are not freed here, so their object pointers are cleared before the records
        // go.
        for (auto* node = s_objects[i]->m_instances.Head(); node != nullptr; node = node->next)
            node->value->m_pObject = nullptr;
    }
    // Maps share records with descendants: take every record from its owner first, then free.
    std::unordered_set<CEvent*> owned;
    for (uint64_t i = 0; i < s_objects.Length(); ++i) {
        CObject* object = s_objects[i];
        if (object == nullptr)
            continue;
        for (const auto& [key, event] : Entries(object->m_events))
            if (event->m_owner == object->m_index)
                owned.insert(event);
    }
    // Emptying the maps before the events are freed keeps the destructors away from them:
    // CObject::Clear reads m_owner through the map entries and would otherwise touch freed events
    // and delete them again.
    for (uint64_t i = 0; i < s_objects.Length(); ++i)
        if (s_objects[i] != nullptr)
            s_objects[i]->m_events.Init(8);
    for (CEvent* event : owned)
        delete event;
    for (uint64_t i = 0; i < s_objects.Length(); ++i)
        delete s_objects[i];
    s_objects.SetLength(0);
    g_ObjectCount = 0;
    g_InternalObjectIndex = 0;
    g_ManagedObjectExists = false;
    Object_SpriteMarker = 0;
}

bool Object_HasEvent(const CObject* object, int32_t type, int32_t subtype)
{
    return object != nullptr && object->GetEvent(type, subtype) != nullptr;
}

void Object_AddInstance(CObject* object, CInstance* instance)
{
    if (object == nullptr)
        return;
    // The instance goes on its object's exact list and on the descendant list of that object and
    // each ancestor. With B as parent of C and A as parent of B, an instance of C lands on three
    // descendant lists.
    object->m_instances.Add(instance);
    for (CObject* o = object; o != nullptr; o = o->m_pParent)
        o->m_descendantInstances.Add(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance)
{
    if (object == nullptr)
        return;
    // Undoes Object_AddInstance along the current parent chain, so that chain must be the one the
    // instance was added with.
    object->m_instances.Remove(instance);
    for (CObject* o = object; o != nullptr; o = o->m_pParent)
        o->m_descendantInstances.Remove(instance);
}

void Object_ClearInstanceLists()
{
    for (uint64_t i = 0; i < s_objects.Length(); ++i) {
        if (s_objects[i] == nullptr)
            continue;
        s_objects[i]->m_instances.Clear();
        s_objects[i]->m_descendantInstances.Clear();
    }
}

void Object_MarkCollisionTree(CObject* object)
{
    // Either flag ends the descent: a marked object needs no second visit, and one with collision
    // events is neither marked nor descended into.
    if (object == nullptr || (object->m_flags & (OBJECT_COLLISION_EVENTS | OBJECT_IN_COLLISION_TREE)) != 0)
        return;
    object->m_flags |= OBJECT_IN_COLLISION_TREE;
    const ChildMap::Element* children = object->m_children.Elements();
    for (int32_t i = 0; i < object->m_children.Capacity(); ++i)
        if (children[i].hash != 0)
            Object_MarkCollisionTree(children[i].value);
}

void Object_PrintCount()
{
    ErrorConsole->Output("Preparing %d objects:\n", g_ObjectCount);
}

const ObjectEventList* Object_GetEventList(int32_t type, int32_t subtype)
{
    // The limit is the type's own subtype count, not the table's width, so an unlisted subtype
    // gives null instead of an empty list.
    if (type < 0 || type >= kListTypes || subtype < 0 || subtype >= ListedSubtypes(type))
        return nullptr;
    return &s_lists[type][subtype];
}

void Create_Object_Lists()
{
    for (int32_t type = 0; type < kListTypes; ++type) {
        const int32_t subtypes = ListedSubtypes(type);
        for (int32_t subtype = 0; subtype < subtypes; ++subtype) {
            ObjectEventList& list = s_lists[type][subtype];
            // A rebuild keeps the old memory and fills it anew; the upward index loop gives the
            // ascending order.
            list.count = 0;
            for (int32_t index = 0; index < g_ObjectCount; ++index)
                if (Object_HasEvent(Object_Data(index), type, subtype))
                    Append(list, index);
        }
    }
    CreateColPairs();
}

void CreateColPairs()
{
    const int64_t start = Timing_Time();
    // Pairs are stored only when a managed object exists, the feature bit is set or some object
    // uses physics. Otherwise the loop below still sets the collision flags.
    bool full = g_ManagedObjectExists || (g_GeneralSettings.functionUsageMask & kFeatureCollisionPairs) != 0;
    for (int32_t index = 0; index < g_ObjectCount && !full; ++index)
        if (const CObject* object = Object_Data(index); object != nullptr && object->m_usesPhysics)
            full = true;
    int32_t withCollisions = 0;
    for (int32_t index = 0; index < g_ObjectCount; ++index) {
        CObject* object = Object_Data(index);
        if (object == nullptr)
            continue;
        bool any = false;
        for (const auto& [key, event] : Entries(object->m_events)) {
            if (KeyType(key) != EVENT_COLLISION)
                continue;
            any = true;
            object->m_flags |= OBJECT_COLLISION_EVENTS;
            CObject* other = Object_Data(KeySubtype(key));
            if (other == nullptr)
                continue;
            other->m_flags |= OBJECT_COLLISION_EVENTS;
            // If two objects have events against each other, the shared key stores the pair once.
            if (full)
                s_collisionPairs.insert(PairKey(index, other->m_index));
        }
        if (any && full)
            ++withCollisions;
    }
    const int64_t elapsed = Timing_Time() - start;
    DebugConsole.Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
                        "resizes %d final size %d\n",
                        static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), g_ObjectCount, 0,
                        withCollisions, 0, static_cast<int32_t>(s_collisionPairs.size()));
}

void Object_FreeLists()
{
    for (auto& row : s_lists)
        for (ObjectEventList& list : row) {
            MemoryManager::Free(list.items);
            // The zeroed capacity makes the next Append allocate afresh instead of writing to
            // freed memory.
            list = ObjectEventList{};
        }
    CollisionPairs_Free();
}

void CollisionPairs_Free()
{
    s_collisionPairs.clear();
}

bool Object_HasCollisionPair(int32_t a, int32_t b)
{
    return s_collisionPairs.count(PairKey(a, b)) != 0;
}

std::vector<int32_t> Object_CollisionPartners(int32_t object)
{
    std::vector<int32_t> partners;
    // Scans the whole set, as the object can be in either half of a key. The else keeps a
    // self-pair from being added twice.
    for (const auto key : s_collisionPairs) {
        const auto low = static_cast<int32_t>(static_cast<uint64_t>(key) & 0xFFFFFFFFu);
        const auto high = static_cast<int32_t>(static_cast<uint64_t>(key) >> 32);
        if (low == object)
            partners.push_back(high);
        else if (high == object)
            partners.push_back(low);
    }
    return partners;
}

int32_t Object_CollisionPairCount()
{
    return static_cast<int32_t>(s_collisionPairs.size());
}
