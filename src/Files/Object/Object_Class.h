#pragma once
// Object types: the template record from which instances are made, with its event map (inherited
// events included), the object table, the "OBJT" chunk loader, the preparation that links parents
// and completes the event maps, the per-event object lists the passes walk, and the collision-pair
// set of the physics world.

#include "Files/Object/Object_LinkedList.h"
#include "Platform/Hash.h"

#include <cstdint>
#include <vector>

class ByteReader;
struct FormChunk;
class CEvent;
class CInstance;

// Hash of an event key: the multiplicative hash's high word plus one.
inline uint32_t Event_KeyHash(int64_t key)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}
inline bool Event_KeyEquals(int64_t a, int64_t b)
{
    return a == b;
}

using EventMap = CHashMap<int64_t, CEvent*, Event_KeyHash, Event_KeyEquals>;
using ChildMap = CHashMap<int32_t, class CObject*>;

// Flag bits of an object type.
constexpr uint32_t OBJECT_SOLID = 1;
constexpr uint32_t OBJECT_VISIBLE = 2;
constexpr uint32_t OBJECT_PERSISTENT = 4;
constexpr uint32_t OBJECT_COLLISION_EVENTS = 8; // has a collision event or is the other side of one
constexpr uint32_t OBJECT_COLLISION_CAPABLE = 16;
constexpr uint32_t OBJECT_IN_COLLISION_TREE = 32;
constexpr uint32_t OBJECT_EVENTS_PREPARED = 64;
constexpr uint32_t OBJECT_MANAGED = 128;

// Object indices below this may be parents; targets from it up name instances.
constexpr int32_t OBJECT_INDEX_LIMIT = 100000;

class CObject {
public:
    explicit CObject(int32_t index);
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    ~CObject();

    // Frees the name, the list nodes and the events this object owns; empties the event map and
    // resets the fields to the construction values.
    void Clear();
    // Reads the entry at the file offset of the file; false with a load error when any
    // part of it lies outside the file.
    bool LoadFromChunk(const ByteReader& file, uint32_t entryOffset);
    // Keeps a copy of the text.
    void SetName(const char* name);

    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
    bool IsDescendantOf(int32_t objectIndex) const;
    void RemoveInheritedEvents();
    void InheritParentEvents();
    void InheritEvents();

    char* m_pName = nullptr;
    CObject* m_pParent = nullptr;
    ChildMap m_children{4};
    EventMap m_events{8};
    float* m_pPhysicsVertices = nullptr; // vertex-count pairs (x, y)
    bool m_usesPhysics = false;
    bool m_isSensor = false;
    bool m_awake = false;
    bool m_kinematic = false;
    int32_t m_collisionShape = 0;
    int32_t m_collisionGroup = 0;
    float m_density = 0.0f;
    float m_restitution = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_friction = 0.0f;
    int32_t m_vertexCount = 0;
    SLinkedList<CInstance*> m_instances;           // instances of exactly this object
    SLinkedList<CInstance*> m_descendantInstances; // of this object and every descendant
    uint32_t m_flags = OBJECT_VISIBLE | OBJECT_COLLISION_CAPABLE;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    int32_t m_index;
};

// Number of index slots, including the internal object; index of the internal object.
extern int32_t g_ObjectCount;
extern int32_t g_InternalObjectIndex;
// Top bits of the sprite words of the chunk; the debug overlay marks its version line with it.
extern uint32_t Object_SpriteMarker;
// Set when the chunk held a managed object.
extern bool g_ManagedObjectExists;

void Object_InitTable();
// The "OBJT" loader: reads every entry, prepares the event maps and adds the internal object.
// Bad data is a load error; the table is then left empty.
bool Object_Load(const FormChunk& chunk);
void Object_PrepareAll();
CObject* Object_Data(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* name);
int32_t Object_Add();
bool Object_Delete(int32_t index);
void Object_FreeAll();
bool Object_HasEvent(const CObject* object, int32_t type, int32_t subtype);
void Object_AddInstance(CObject* object, CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);
void Object_ClearInstanceLists();
void Object_MarkCollisionTree(CObject* object);
void Object_PrintCount();

// The objects that have an event, in ascending index order; null for an event without a list.
struct ObjectEventList {
    int32_t count;
    int32_t capacity;
    int32_t* items;
};
const ObjectEventList* Object_GetEventList(int32_t type, int32_t subtype);
void Create_Object_Lists();
void CreateColPairs();
// Frees the event lists and the collision pairs.
void Object_FreeLists();
// Pair key of two object types joined by a collision event: larger index high, smaller low.
bool Object_HasCollisionPair(int32_t a, int32_t b);
int32_t Object_CollisionPairCount();
// The other object of every pair that names the object, in the pair set's order (itself for a pair
// with itself).
std::vector<int32_t> Object_CollisionPartners(int32_t object);
// Forgets every collision pair (shutdown).
void CollisionPairs_Free();
