/*
 * Lets engine and native code fill maps by id instead of by pointer. Most adding functions wrap
 * their C arguments in temporary script values, then pass them to one of three helpers that take
 * the lock, look the id up and call the map's Add. The helpers differ in what they report:
 * AddToMap says whether the pair was added, AddChecked whether key and map were usable, and
 * AddById raises an error for a bad id. New maps enter the shared table under the same lock.
 */
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <cstdarg>

namespace {
// A value that releases what it holds.
class OwnedValue {
public:
    // The kind must be valid before KKSetString or RValue_SetNumber writes over it, so the other
    // constructors start here.
    OwnedValue() { m_value.kind = KIND_UNDEFINED; }
    explicit OwnedValue(const char* text) : OwnedValue() { KKSetString(&m_value, text); }
    explicit OwnedValue(double number) : OwnedValue() { RValue_SetNumber(&m_value, number); }
    // Puts the 8 payload bytes in as they are, without conversion, for kinds that have no
    // constructor of their own.
    static OwnedValue Raw(uint32_t kind, int64_t payload)
    {
        OwnedValue value;
        value.m_value.v64 = payload;
        value.m_value.kind = kind;
        return value;
    }
    // The source becomes undefined, so that only one of the two destructors releases the payload.
    OwnedValue(OwnedValue&& other) noexcept : m_value(other.m_value) { other.m_value.kind = KIND_UNDEFINED; }
    ~OwnedValue() { RValue_Free(&m_value); }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
    OwnedValue& operator=(OwnedValue&&) = delete;

    const RValue& Get() const { return m_value; }

private:
    RValue m_value{};
};

// Under "DsMutex": Add of the pair to the map of the id; false when the id names no map or the
// key is present.
bool AddToMap(int32_t id, const RValue& key, const RValue& value)
{
    // Lookup and add share one lock, so another thread that takes it cannot remove the map between
    // the two.
    DsMutexLock lock;
    CDS_Map* map = DsMapTable().Get(id);
    return map != nullptr && map->Add(key, value);
}

bool AddChecked(int32_t id, const char* key, const RValue& value)
{
    if (key == nullptr)
        return false;
    DsMutexLock lock;
    CDS_Map* map = DsMapTable().Get(id);
    if (map == nullptr)
        return false;
    // The result of Add is dropped on purpose: a present key still answers true.
    map->Add(OwnedValue(key).Get(), value);
    return true;
}

// The map of the id for a native caller; a bad id raises the ds error and gives null.
CDS_Map* NativeMap(int32_t id)
{
    CDS_Map* map = DsMapTable().Get(id);
    if (map == nullptr)
        KKError("Data structure with index does not exist.");
    return map;
}

// A null value (from a native caller) stores nothing.
void AddById(int32_t id, const char* key, const RValue* value)
{
    DsMutexLock lock;
    CDS_Map* map = NativeMap(id);
    if (map != nullptr && value != nullptr)
        map->Add(OwnedValue(key).Get(), *value);
}
} // namespace

// The arguments are read by exact type, so the number must be passed as a double even when a text
// follows: CreateDsMap(2, "id", 5.0, null text, "status", 0.0, "ok") stores 5 under "id" and "ok"
// under "status", whose 0.0 is ignored. The map is filled without the lock, as no other thread can
// reach it before it has an id.
int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddStringKey(key, number, text);
    }
    va_end(args);
    // The slot search and the store form one step, so that two threads never share a slot.
    DsMutexLock lock;
    return DsMapTable().Add(map);
}

int32_t CreateEmptyDsMap()
{
    DsMutexLock lock;
    return DsMapTable().Add(new CDS_Map());
}

void DestroyDsMap(int32_t id)
{
    DsDestroyMap(id);
}

bool DsMapAddString(int32_t id, const char* key, const char* value)
{
    return AddToMap(id, OwnedValue(key).Get(), OwnedValue(value).Get());
}

bool DsMapAddDouble(int32_t id, const char* key, double value)
{
    return AddToMap(id, OwnedValue(key).Get(), OwnedValue(value).Get());
}

bool DsMapAddInt64(int32_t id, const char* key, int64_t value)
{
    return AddToMap(id, OwnedValue(key).Get(), OwnedValue::Raw(KIND_INT64, value).Get());
}

// The value is dereferenced at once, so it must not be null; DsMapAddRValueById accepts null.
bool DsMapAddRValue(int32_t id, const char* key, const RValue* value)
{
    return AddToMap(id, OwnedValue(key).Get(), *value);
}

bool DsMapAddDoubleKeyDouble(int32_t id, double key, double value)
{
    return AddToMap(id, OwnedValue(key).Get(), OwnedValue(value).Get());
}

bool DsMapAddDoubleKeyString(int32_t id, double key, const char* value)
{
    return AddToMap(id, OwnedValue(key).Get(), OwnedValue(value).Get());
}

bool DsMapAddDoubleChecked(int32_t id, const char* key, double value)
{
    return AddChecked(id, key, OwnedValue(value).Get());
}

bool DsMapAddStringChecked(int32_t id, const char* key, const char* value)
{
    return AddChecked(id, key, OwnedValue(value).Get());
}

bool DsMapAddBoolChecked(int32_t id, const char* key, bool value)
{
    // A bool carries its truth as a double, 1.0 or 0.0, and owns nothing, so a plain value needs
    // no release.
    RValue flag{};
    flag.val = value ? 1.0 : 0.0;
    flag.kind = KIND_BOOL;
    return AddChecked(id, key, flag);
}

void DsMapAddList(int32_t mapId, const char* key, int32_t listId)
{
    DsMutexLock lock;
    CDS_Map* map = NativeMap(mapId);
    if (map == nullptr)
        return;
    // Checked under the same lock as the store, so the id names a live list at the moment it is
    // marked.
    if (!DsListTable().Exists(listId)) {
        KKError("Invalid list index for value");
        return;
    }
    OwnedValue value(static_cast<double>(listId));
    RValue marked = value.Get();
    // The mark hands the list to the map, which destroys it when cleared. If the key is already
    // present, nothing is stored and the list stays the caller's.
    marked.kind = KIND_NUMBER | DS_MARK_LIST;
    map->Add(OwnedValue(key).Get(), marked);
}

void DsMapClear(int32_t id)
{
    DsMutexLock lock;
    if (CDS_Map* map = NativeMap(id))
        map->Clear();
}

bool DsMapAddRValues(int32_t id, const RValue* key, const RValue* value)
{
    DsMutexLock lock;
    CDS_Map* map = DsMapTable().Get(id);
    if (map == nullptr) {
        KKError("Data structure with index %d, does not exist", id);
        return false;
    }
    // A null key or value gives false without raising an error, just as a present key does.
    return key != nullptr && value != nullptr && map->Add(*key, *value);
}

void DsMapAddDoubleById(int32_t id, const char* key, double value)
{
    AddById(id, key, &OwnedValue(value).Get());
}

void DsMapAddIntById(int32_t id, const char* key, int32_t value)
{
    // Stored as a double, which holds each int32 exactly: 7 becomes 7.0.
    AddById(id, key, &OwnedValue(static_cast<double>(value)).Get());
}

void DsMapAddInt64ById(int32_t id, const char* key, int64_t value)
{
    // Keeps the int64 kind, since a double would round large values: 9007199254740993 would become
    // 9007199254740992.
    AddById(id, key, &OwnedValue::Raw(KIND_INT64, value).Get());
}

void DsMapAddPtrById(int32_t id, const char* key, void* value)
{
    // Stores the address itself, not a copy of what it points to.
    AddById(id, key, &OwnedValue::Raw(KIND_PTR, reinterpret_cast<int64_t>(value)).Get());
}

void DsMapAddStringById(int32_t id, const char* key, const char* value)
{
    AddById(id, key, &OwnedValue(value).Get());
}

void DsMapAddRValueById(int32_t id, const char* key, const RValue* value)
{
    AddById(id, key, value);
}
