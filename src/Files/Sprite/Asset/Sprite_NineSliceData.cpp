// The nine-slice settings object: its script properties, its life under the collector, and how a
// sprite holds it (the sprite's proxy keeps attached settings alive).

#include "Files/Sprite/Asset/Sprite_NineSliceData.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Sprite/Asset/Sprite_Class.h"

#include <array>
#include <utility>

namespace {
// Script reads and writes arrive through a table of accessor pairs built at compile time, one pair
// for each row of the member table; they check the receiver and the index before touching the
// settings. A write to a guide or a tile mode also marks the layout stale. With the collector on,
// a sprite keeps its settings through a proxy held as a global reference, whose mark passes on to
// them. With it off, the sprite deletes replaced settings itself.
KKObjectBase* g_NineSlicePrototype = nullptr;

// The kind tag is tested before the cast, so an accessor called on another kind of object gets
// null and does nothing.
CNineSliceData* Settings(KKObjectBase* self)
{
    return self != nullptr && self->m_objectKind == OBJECT_KIND_NINE_SLICE ? static_cast<CNineSliceData*>(self)
                                                                           : nullptr;
}

// A null index and the ARRAY_INDEX_NO_INDEX marker both mean that the whole property is accessed.
bool HasIndex(const RValue* index)
{
    return index != nullptr && index->v64 != int64_t(ARRAY_INDEX_NO_INDEX);
}

void SetNumber(RValue* result, double value)
{
    // The old value is freed while its kind and pointer still describe it; the fields are
    // overwritten only afterwards.
    RValue_Free(result);
    result->val = value;
    result->flags = 0;
    result->kind = KIND_NUMBER;
}

const RValue* GetterIndex(int32_t argc, RValue** args)
{
    return argc >= 1 && args != nullptr ? args[0] : nullptr;
}

// A setter's count is 1 but its list always holds the index after the value.
const RValue* SetterIndex(int32_t argc, RValue** args)
{
    return argc >= 1 && args != nullptr ? args[1] : nullptr;
}

const RValue* SetterValue(int32_t argc, RValue** args)
{
    return argc >= 1 && args != nullptr ? args[0] : nullptr;
}

constexpr const char* NOT_AN_ARRAY = "trying to index a property which is not an array";

// The mode index of an indexed access, or -1 after the out-of-range error.
int32_t ModeIndex(const RValue* index)
{
    const int64_t i = index->v64;
    // The range is tested on the full 64 bits: 4294967296 is refused here, while narrowing it
    // first would turn it into index 0.
    if (i < 0 || i >= NINE_SLICE_REGION_COUNT) {
        KKError("trying to access index %d from an array with %d elements", static_cast<int32_t>(i),
                NINE_SLICE_REGION_COUNT);
        return -1;
    }
    return static_cast<int32_t>(i);
}

void GetTileModes(const CNineSliceData& n, RValue* result, const RValue* index)
{
    if (HasIndex(index)) {
        if (const int32_t i = ModeIndex(index); i >= 0)
            SetNumber(result, n.m_tileModes[i]);
        return;
    }
    const int32_t* m = n.m_tileModes;
    RValue_Free(result);
    // The five modes are spelled out, so a change of NINE_SLICE_REGION_COUNT must change this list
    // too.
    CreateArrayOfReals(result, NINE_SLICE_REGION_COUNT, double(m[0]), double(m[1]), double(m[2]), double(m[3]),
                       double(m[4]));
}

void SetTileModes(CNineSliceData& n, const RValue* value, const RValue* index)
{
    if (HasIndex(index)) {
        if (const int32_t i = ModeIndex(index); i >= 0) {
            n.m_tileModes[i] = RValue_ToInt32(value);
            n.m_layout.stale = true;
        }
        return;
    }
    // A value that is no array is ignored without an error. The storage and length checks below
    // come before the first write, so a refused array leaves the modes as they were; items past
    // the region count are ignored.
    if (RValue_Kind(*value) != KIND_ARRAY || value->pArray == nullptr)
        return;
    RefDynamicArrayOfRValue* array = value->pArray;
    if (array->GetLength() >= 1 && array->m_pItems == nullptr) {
        KKError("Invalid array passed to tilemode property");
        return;
    }
    if (array->GetLength() < NINE_SLICE_REGION_COUNT) {
        KKError("Array passed to tilemode property is too small - should have %d elements", NINE_SLICE_REGION_COUNT);
        return;
    }
    for (int32_t i = 0; i < NINE_SLICE_REGION_COUNT; ++i) {
        int32_t mode = RValue_ToInt32(array->GetItem(i));
        // The unsigned cast catches negative modes with the same comparison: -1 becomes
        // 4294967295. This relies on NINE_SLICE_HIDE being the highest mode.
        if (static_cast<uint32_t>(mode) > NINE_SLICE_HIDE) {
            DebugConsole.Output(
                "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = NINE_SLICE_STRETCH;
        }
        n.m_tileModes[i] = mode;
    }
    n.m_layout.stale = true;
}

// A guide is a whole number that shapes the layout; the flag is read on every draw, so setting it
// keeps the layout; the tile modes are the one property that can be indexed.
enum class MemberKind { Guide, Flag, TileModes };

struct Member {
    const char* name;
    MemberKind kind;
    // Stays null for the other kinds; only the Guide cases of GetMember and SetMember follow it,
    // and they do so unchecked.
    int32_t CNineSliceData::*guide = nullptr;
};

// The accessors and the property table take their number and order from these rows, so a new row
// needs no other registration. A Guide row must name its field.
constexpr Member kMembers[] = {
    {"left", MemberKind::Guide, &CNineSliceData::m_left},
    {"top", MemberKind::Guide, &CNineSliceData::m_top},
    {"right", MemberKind::Guide, &CNineSliceData::m_right},
    {"bottom", MemberKind::Guide, &CNineSliceData::m_bottom},
    {"enabled", MemberKind::Flag},
    {"tilemode", MemberKind::TileModes},
};

// An index given to a property that is not an array is an error.
bool Unindexed(const RValue* index)
{
    if (!HasIndex(index))
        return true;
    KKError("%s", NOT_AN_ARRAY);
    return false;
}

// After a refused index the result is left untouched.
void GetMember(const Member& member, const CNineSliceData& n, RValue* result, const RValue* index)
{
    switch (member.kind) {
    case MemberKind::Guide:
        if (Unindexed(index))
            SetNumber(result, n.*member.guide);
        break;
    case MemberKind::Flag:
        if (Unindexed(index))
            SetNumber(result, n.m_enabled ? 1.0 : 0.0);
        break;
    case MemberKind::TileModes:
        GetTileModes(n, result, index);
        break;
    }
}

void SetMember(const Member& member, CNineSliceData& n, const RValue* value, const RValue* index)
{
    switch (member.kind) {
    case MemberKind::Guide:
        if (Unindexed(index)) {
            n.*member.guide = RValue_ToInt32(value);
            n.m_layout.stale = true;
        }
        break;
    case MemberKind::Flag:
        if (Unindexed(index))
            n.m_enabled = RValue_ToBool(value);
        break;
    case MemberKind::TileModes:
        SetTileModes(n, value, index);
        break;
    }
}

// The script accessors of the member at that place in the table.
template <size_t At> void GetProperty(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    if (const CNineSliceData* n = Settings(self))
        GetMember(kMembers[At], *n, result, GetterIndex(argc, args));
}

template <size_t At> void SetProperty(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    const RValue* value = SetterValue(argc, args);
    // A missing value stops here because the setters read it unchecked; a missing index goes
    // through and means the whole property.
    if (n != nullptr && value != nullptr)
        SetMember(kMembers[At], *n, value, SetterIndex(argc, args));
}

// One entry of the native struct's property table a member.
template <size_t... At>
constexpr std::array<NativePropertyEntry, sizeof...(At)> PropertyTable(std::index_sequence<At...>)
{
    return {{{kMembers[At].name, GetProperty<At>, SetProperty<At>}...}};
}

constexpr auto kProperties = PropertyTable(std::make_index_sequence<std::size(kMembers)>());
} // namespace

void NineSliceQuadList::AddVertex(float x, float y, float u, float v)
{
    // Count and capacity are in vertices, while each list holds two floats a vertex. The third
    // vertex finds count 2 at capacity 2, so the capacity becomes 4, each list 8 floats, and the
    // vertex goes to places 4 and 5.
    if (count == capacity) {
        capacity = capacity == 0 ? 1 : capacity * 2;
        positions.resize(size_t(capacity) * 2);
        texCoords.resize(size_t(capacity) * 2);
    }
    positions[size_t(count) * 2] = x;
    positions[size_t(count) * 2 + 1] = y;
    texCoords[size_t(count) * 2] = u;
    texCoords[size_t(count) * 2 + 1] = v;
    ++count;
}

void NineSliceQuadList::FreeStorage()
{
    positions = {};
    texCoords = {};
    // Zeroed together with the lists, so that the next AddVertex grows them again before it
    // writes.
    capacity = count = 0;
}

CNineSliceData::CNineSliceData() : KKObjectBase(0, KIND_UNSET)
{
    // Settings and NineSlice_IsStruct recognise the object by this tag.
    m_objectKind = OBJECT_KIND_NINE_SLICE;
    GC_RegisterObject(this);
    SetupNativeStruct(this, &g_NineSlicePrototype, "NineSlice", "NineSlicePrototype", kProperties.data(),
                      static_cast<int32_t>(kProperties.size()));
}

CNineSliceData::~CNineSliceData()
{
    m_layout.vertices.FreeStorage();
}

void CNineSliceData::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    // The object deletes itself, so it must come from new and the caller must not use it
    // afterwards.
    delete this;
}

void CNineSliceData::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : KKObjectBase(0, KIND_UNSET), m_pSprite(sprite)
{
    m_objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // The global reference keeps the proxy alive until DropGCProxy removes it.
    AddGlobalObjectReference(this);
}

bool Sprite_GCProxy::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    // The sprite pointer is null once the proxy has been dropped.
    if (m_pSprite != nullptr && m_pSprite->m_nineSlice != nullptr)
        m_pSprite->m_nineSlice->Mark(liveBitmap, bitmapBits);
    return true;
}

void Sprite_GCProxy::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void Sprite_GCProxy::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

bool NineSlice_IsStruct(const RValue* value)
{
    return RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr &&
           value->pObj->m_objectKind == OBJECT_KIND_NINE_SLICE;
}

void NineSlice_SetResult(RValue* result, CNineSliceData* nineSlice)
{
    RValue_Free(result);
    result->pObj = nineSlice;
    result->flags = 0;
    result->kind = KIND_OBJECT;
}

void CSprite::SetNineSlice(CNineSliceData* nineSlice)
{
    if (!g_GC.enabled) {
        // Setting the same object again must not delete it, or the sprite would keep a dangling
        // pointer.
        if (m_nineSlice != nineSlice)
            delete m_nineSlice;
        m_nineSlice = nineSlice;
        return;
    }
    m_nineSlice = nineSlice;
    if (nineSlice != nullptr) {
        // One proxy serves the sprite while its settings are replaced, since Mark reads the
        // current m_nineSlice each time.
        if (m_gcProxy == nullptr)
            m_gcProxy = new Sprite_GCProxy(this);
        GCWriteBarrier(m_gcProxy, nineSlice);
    } else {
        DropGCProxy();
    }
}

void CSprite::DropGCProxy()
{
    if (m_gcProxy == nullptr)
        return;
    // The proxy is not deleted here and may still be marked or freed later, so it must forget the
    // sprite first.
    m_gcProxy->m_pSprite = nullptr;
    RemoveGlobalObjectReference(m_gcProxy);
    m_gcProxy = nullptr;
}
