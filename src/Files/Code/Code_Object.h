#pragma once
// Script objects: the base of every script-visible object (structs, instances, arrays, methods,
// weak references, native-backed structs), its property map and the routines that set properties.

#include "Files/Code/Code_Value.h"
#include "Platform/Hash.h"

#include <cstdint>

class CWeakRef;
struct GCReleaseList;

// Property map: slot id -> value cell from the value-cell pool.
using PropertyMap = CHashMap<int32_t, RValue*>;
static_assert(sizeof(PropertyMap::Element) == 16, "property map elements are {cell, id, hash}");

// The three property hooks of the language protocol; a null hook defers to the prototype chain.
using GetOwnPropertyHook = void (*)(KKObjectBase* object, RValue* result, const char* name);
using DeletePropertyHook = void (*)(KKObjectBase* object, bool* result, const char* name, bool strict);
// Returns 1 when done, 0 when refused, 2 when refused with the throw flag set.
using DefineOwnPropertyHook = int (*)(KKObjectBase* object, const char* name, RValue* value, bool throwFlag);

// Native getter or setter of a "Property" object. The argument list holds pointers to values:
// the index (kind int64) for a getter; the stored value and the index for a setter.
using PropertyAccessor = void (*)(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue** args);

// One row of a native struct's property table.
struct NativePropertyEntry {
    const char* name;
    PropertyAccessor getter;
    PropertyAccessor setter;
};

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
};
// Per-kind tables (free pools, pending lists) have this many entries; kinds stay below it.
constexpr int32_t OBJECT_KIND_COUNT = 24;

constexpr uint32_t OBJECT_FLAG_LIVE = 1;
constexpr uint32_t OBJECT_FLAG_DISPOSED = 2;
constexpr uint32_t OBJECT_FLAG_CONSTRUCTOR = 4;
constexpr uint32_t OBJECT_FLAG_ON_MARK_STACK = 16;
// A script level's "Locals" object from the locals pool, not registered with the collector.
constexpr uint32_t OBJECT_FLAG_POOLED_LOCALS = 32;

// The abstract root: the two variable-reference getters and the inline slot array.
class CInstanceBase {
public:
    CInstanceBase() = default;
    CInstanceBase(const CInstanceBase&) = delete;
    CInstanceBase& operator=(const CInstanceBase&) = delete;
    virtual ~CInstanceBase() = default;
    virtual RValue* GetVarRef(int32_t id) = 0;
    virtual RValue* GetOwnVarRef(int32_t id) = 0;

    RValue* m_pInlineSlots = nullptr; // indexed by slot id; tracked-allocator block, or null
};

class KKObjectBase : public CInstanceBase {
public:
    KKObjectBase(uint32_t inlineSlotCount, uint32_t defaultKind);
    ~KKObjectBase() override;

    // The cell for reading: own, else the prototype's own (one level), else a new own cell. A cell
    // holding a native "Property" object yields the getter's result instead.
    RValue* GetVarRef(int32_t id) override;
    // The own cell for writing; a new one starts as a copy of the prototype's value.
    RValue* GetOwnVarRef(int32_t id) override;
    virtual bool Mark(uint32_t* liveBitmap, int32_t bitmapBits);
    virtual bool MarkThisOnly(uint32_t* liveBitmap, int32_t bitmapBits);
    virtual bool MarkChildren(uint32_t* liveBitmap, int32_t bitmapBits);
    virtual void Free(bool keepStorage);
    virtual void FreeWithContext(bool keepStorage, GCReleaseList* list);
    virtual void ClearWeakRefs();
    virtual void GetDisposeMethod(RValue* result);

    // Inline slot `id` when the object has slot storage, else the own map cell (made when absent).
    RValue* GetSlotRef(int32_t id);
    RValue* GetOrAddSlot(int32_t id);
    // The own map cell or null.
    RValue* FindSlot(int32_t id);
    RValue* GetOrAddProperty(const char* name);
    // Null when the name has no slot id; else GetSlotRef with it.
    RValue* FindProperty(const char* name);
    // Own map only: the name has an id, the map holds it and the value is set.
    bool HasProperty(const char* name);
    bool IsLive() const { return (m_flags & OBJECT_FLAG_LIVE) != 0; }

    // Setters by name; each does nothing on an object that is not live and ends by giving the
    // cell the flags word.
    void Add(const char* name, const RValue* value, uint32_t flags);
    void AddString(const char* name, const char* text, uint32_t flags);
    void AddInt(const char* name, int32_t value, uint32_t flags);
    void AddReal(const char* name, double value, uint32_t flags);
    void AddObject(const char* name, KKObjectBase* object, uint32_t flags);
    void AddPtr(const char* name, void* pointer, uint32_t flags);
    void AddInt64(const char* name, int64_t value, uint32_t flags);
    void AddBool(const char* name, bool value, uint32_t flags);
    void AddNull(const char* name, uint32_t flags);

    // Releases inline slots and property values; with a release list, strings and arrays are
    // deferred to the main thread. With keep-storage an emptied 8-element map stays.
    void FreeContents(bool keepStorage, GCReleaseList* list);

    // Gives the object a new cell stamp (m_cellStamp).
    void RenewCellStamp();

    // Registers a weak reference that points at this object (the array grows by one entry).
    void AddWeakRef(CWeakRef* weakRef);
    // Removes it by moving the last entry into its place.
    void RemoveWeakRef(CWeakRef* weakRef);

    // A registered, live object of the kind, from the kind's free pool when it has one. For the
    // kinds served by the plain base: structs (0), accessor records (2), "Property" objects (4).
    static KKObjectBase* Alloc(uint32_t inlineSlotCount, uint32_t defaultKind, int32_t objectKind);
    // Unregisters the object and releases its contents; pooled kinds go to their free pool, the
    // others are deleted.
    static void FreeObject(KKObjectBase* object, bool keepStorage);
    // Makes the object a native-backed struct whose properties are "Property" accessors on a
    // prototype made once per cache.
    static void SetupNativeStruct(KKObjectBase* object, KKObjectBase** prototypeCache, const char* className,
                                  const char* prototypeClassName, const NativePropertyEntry* table, int32_t count);

    KKObjectBase* m_pNext = nullptr; // free pool or pending list link
    KKObjectBase* m_pPrev = nullptr; // free pool back link; a live "Locals" object's outer scope
    KKObjectBase* m_pPrototype = nullptr;
    const char* m_pClassName = nullptr; // not owned
    GetOwnPropertyHook m_pGetOwnProperty = nullptr;
    DeletePropertyHook m_pDeleteProperty = nullptr;
    DefineOwnPropertyHook m_pDefineOwnProperty = nullptr;
    PropertyMap* m_pProperties = nullptr; // made on first use
    CWeakRef** m_ppWeakRefs = nullptr;    // weak references pointing at this object
    uint32_t m_numWeakRefs = 0;
    uint32_t m_numInlineSlots;
    uint32_t m_flags = OBJECT_FLAG_LIVE;
    uint32_t m_inlineCapacity;
    uint32_t m_markEpoch = 0;
    int32_t m_generation = 0;
    uint32_t m_creationEpoch;
    int32_t m_slot = -1; // object-table slot; -1 when not registered
    int32_t m_objectKind = OBJECT_KIND_STRUCT;
    uint32_t m_defaultKind; // kind word of cells and inline slots the object creates
    // Names the object's present cells: renewed whenever one may leave or move (a new life, a member
    // removed, the contents released, the inline storage changed), never on a value write. No two
    // objects ever carry the same stamp, so a variable access site that remembers a stamp with the
    // map cell it found may use that cell while the object still carries the stamp.
    uint64_t m_cellStamp;

private:
    PropertyMap* Map();
    RValue* NewCell(int32_t id);
    // The cell a setter writes, with its old content released; null when the object is not live.
    RValue* SetterCell(const char* name);
};

// Equality of the integer and pointer keys of the engine's hash maps.
inline bool Hash_IntEquals(int32_t a, int32_t b)
{
    return a == b;
}
inline bool Hash_PtrEquals(const void* a, const void* b)
{
    return a == b;
}
