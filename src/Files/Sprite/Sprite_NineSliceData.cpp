// The nine-slice settings object: its script properties, its life under the collector, and how a
// sprite holds it (the sprite's proxy keeps attached settings alive).

#include "Files/Sprite/Sprite_NineSliceData.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Function/Function_Graphics_Arrays.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {
// Exposes the guides, the enabled flag and the tile modes to scripts through a table of getters
// and setters that every settings object is set up with, along with this shared prototype slot.
// Setters that change the geometry mark the cached vertex layout stale, and the next tiled draw
// rebuilds it. With the collector on, a sprite keeps its settings alive through a proxy registered
// as a global reference, whose Mark passes the mark on; with it off, the sprite owns the settings
// and deletes them.
KKObjectBase* g_NineSlicePrototype = nullptr;

// The kind tag is tested before the cast, so a call on another kind of object gives null and the
// accessors return without touching the result.
CNineSliceData* Settings(KKObjectBase* self)
{
    return self != nullptr && self->m_objectKind == OBJECT_KIND_NINE_SLICE ? static_cast<CNineSliceData*>(self)
                                                                           : nullptr;
}

// An access to the whole property carries either no index value or the ARRAY_INDEX_NO_INDEX
// marker; anything else is a real index.
bool HasIndex(const RValue* index)
{
    return index != nullptr && index->v64 != int64_t(ARRAY_INDEX_NO_INDEX);
}

// The old value is released first, because overwriting the fields would lose whatever reference it
// held.
void SetNumber(RValue* result, double value)
{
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

// The member pointer picks the field at compile time, so the four guides share one getter and one
// setter.
template <int32_t CNineSliceData::*Guide>
void GetGuide(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (n == nullptr)
        return;
    if (HasIndex(GetterIndex(argc, args))) {
        KKError("%s", NOT_AN_ARRAY);
        return;
    }
    SetNumber(result, n->*Guide);
}

template <int32_t CNineSliceData::*Guide>
void SetGuide(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    const RValue* value = SetterValue(argc, args);
    if (n == nullptr || value == nullptr)
        return;
    // Tested before the write, so an indexed assignment to a guide raises the error and changes
    // neither the guide nor the layout.
    if (HasIndex(SetterIndex(argc, args))) {
        KKError("%s", NOT_AN_ARRAY);
        return;
    }
    n->*Guide = RValue_ToInt32(value);
    n->m_layout.stale = true;
}

void GetEnabled(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (n == nullptr)
        return;
    if (HasIndex(GetterIndex(argc, args))) {
        KKError("%s", NOT_AN_ARRAY);
        return;
    }
    SetNumber(result, n->m_enabled ? 1.0 : 0.0);
}

// Drawing reads the flag on every draw, so the layout stays valid.
void SetEnabled(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    const RValue* value = SetterValue(argc, args);
    if (n == nullptr || value == nullptr)
        return;
    if (HasIndex(SetterIndex(argc, args))) {
        KKError("%s", NOT_AN_ARRAY);
        return;
    }
    n->m_enabled = RValue_ToBool(value);
}

// The mode index of an indexed access, or -1 after the out-of-range error.
int32_t ModeIndex(const RValue* index)
{
    // The range test runs on the 64-bit value, before narrowing: 4294967296 would otherwise turn
    // into index 0 and pass.
    const int64_t i = index->v64;
    if (i < 0 || i >= NINE_SLICE_REGION_COUNT) {
        KKError("trying to access index %d from an array with %d elements", static_cast<int32_t>(i),
                NINE_SLICE_REGION_COUNT);
        return -1;
    }
    return static_cast<int32_t>(i);
}

// With an index the result is one mode as a number; without one it is a new array of the five
// modes. That array is a copy, so changing its elements does not change the settings.
void GetTileMode(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (n == nullptr)
        return;
    const RValue* index = GetterIndex(argc, args);
    if (HasIndex(index)) {
        if (const int32_t i = ModeIndex(index); i >= 0)
            SetNumber(result, n->m_tileModes[i]);
        return;
    }
    const int32_t* m = n->m_tileModes;
    RValue_Free(result);
    CreateArrayOfReals(result, NINE_SLICE_REGION_COUNT, double(m[0]), double(m[1]), double(m[2]), double(m[3]),
                       double(m[4]));
}

void SetTileMode(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    const RValue* value = SetterValue(argc, args);
    if (n == nullptr || value == nullptr)
        return;
    const RValue* index = SetterIndex(argc, args);
    if (HasIndex(index)) {
        if (const int32_t i = ModeIndex(index); i >= 0) {
            n->m_tileModes[i] = RValue_ToInt32(value);
            n->m_layout.stale = true;
        }
        return;
    }
    // A whole assignment of anything but an array is ignored without an error.
    if (RValue_Kind(*value) != KIND_ARRAY || value->pArray == nullptr)
        return;
    RefDynamicArrayOfRValue* array = value->pArray;
    if (array->GetLength() >= 1 && array->m_pItems == nullptr) {
        KKError("Invalid array passed to tilemode property");
        return;
    }
    // Length is checked before the first write, so a short array changes nothing. A longer one is
    // accepted and its extra elements are not read.
    if (array->GetLength() < NINE_SLICE_REGION_COUNT) {
        KKError("Array passed to tilemode property is too small - should have %d elements", NINE_SLICE_REGION_COUNT);
        return;
    }
    for (int32_t i = 0; i < NINE_SLICE_REGION_COUNT; ++i) {
        int32_t mode = RValue_ToInt32(array->GetItem(i));
        // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295, which is
        // above the highest mode. A bad element becomes stretch and the remaining ones are still
        // taken.
        if (static_cast<uint32_t>(mode) > NINE_SLICE_HIDE) {
            DebugConsole.Output(
                "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = NINE_SLICE_STRETCH;
        }
        n->m_tileModes[i] = mode;
    }
    n->m_layout.stale = true;
}

// Each row pairs a script name with its getter and setter. The constructor passes the table with
// its length, so a new row needs no other change here.
const NativePropertyEntry kProperties[] = {
    {"left", GetGuide<&CNineSliceData::m_left>, SetGuide<&CNineSliceData::m_left>},
    {"top", GetGuide<&CNineSliceData::m_top>, SetGuide<&CNineSliceData::m_top>},
    {"right", GetGuide<&CNineSliceData::m_right>, SetGuide<&CNineSliceData::m_right>},
    {"bottom", GetGuide<&CNineSliceData::m_bottom>, SetGuide<&CNineSliceData::m_bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};
} // namespace

// Capacity counts vertices while each vector holds two floats per vertex. It doubles when full:
// adding the fifth vertex takes it from 4 to 8 and both vectors to 16 floats.
void NineSliceQuadList::Add(float x, float y, float u, float v)
{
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

// Capacity must return to 0 together with the vectors, since Add resizes them only when count
// reaches capacity.
void NineSliceQuadList::Free()
{
    positions = {};
    texCoords = {};
    capacity = count = 0;
}

// The kind set here is what Settings and NineSlice_IsStruct test before they treat an object as
// nine-slice settings.
CNineSliceData::CNineSliceData() : KKObjectBase(0, KIND_UNSET)
{
    m_objectKind = OBJECT_KIND_NINE_SLICE;
    GC_RegisterObject(this);
    SetupNativeStruct(this, &g_NineSlicePrototype, "NineSlice", "NineSlicePrototype", kProperties,
                      static_cast<int32_t>(std::size(kProperties)));
}

CNineSliceData::~CNineSliceData()
{
    m_layout.vertices.Free();
}

// The contents are released while the object still exists, then it deletes itself; the caller must
// not use the pointer afterwards.
void CNineSliceData::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void CNineSliceData::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

// The global reference keeps the proxy reachable although no script value points at it. It lasts
// until DropGCProxy removes it.
Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : KKObjectBase(0, KIND_UNSET), m_pSprite(sprite)
{
    m_objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    AddGlobalObjectReference(this);
}

// The settings are reached through the sprite at mark time, so replacing them needs no update of
// the proxy. After DropGCProxy the sprite pointer is null and nothing more is marked.
bool Sprite_GCProxy::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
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

// The result refers to the same object, not to a copy, so a script that changes it changes the
// sprite's settings.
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
        // Without the collector nobody else frees the old settings. The comparison keeps a
        // repeated assignment of the same object from deleting what is about to be stored.
        if (m_nineSlice != nineSlice)
            delete m_nineSlice;
        m_nineSlice = nineSlice;
        return;
    }
    m_nineSlice = nineSlice;
    if (nineSlice != nullptr) {
        // One proxy serves the sprite for as long as settings are attached; later settings reuse
        // it.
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
    // The proxy is not deleted here and may outlive the sprite until the collector frees it, so
    // its pointer back is cleared first.
    m_gcProxy->m_pSprite = nullptr;
    RemoveGlobalObjectReference(m_gcProxy);
    m_gcProxy = nullptr;
}
