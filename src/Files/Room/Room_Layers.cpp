/*
 * Supplies the records that layers are built from, and the state layer code shares: ids, forced
 * depth, target room, tile mask and script instance. A record is taken from its pool, filled by
 * its user, and reset to defaults before it is given back, so the next taker finds no old
 * contents. Between InitPools and FreePools a returned record is kept for reuse; at other times it
 * is deleted. Script values held by a layer are reached by the garbage collector through a proxy
 * object, which the layer makes when it first stores an object.
 */
#include "Files/Room/Room_Layers.h"

#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Perform.h"
#include "Platform/ByteReader.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
// The file the layer loader was handed last (Layer_KeepGameData).
ByteReader s_gameData;

constexpr float kMaxDepth = 16000.0f;

// A free list of records that grows by its refill count, which doubles on every refill.
struct PoolState {
    // The pointers carry no type; the pool number alone says what they point to, so a record must
    // go back to the pool it came from.
    std::vector<void*> free;
    int32_t refill;
    // InitPools and FreePools put the refill count back to this.
    int32_t initial;
};

// Made once and never destroyed, so that rooms torn down late in the exit still find their pools.
PoolState* Pools()
{
    // Row n belongs to pool number n, because the element types and the LAYER_POOL_ constants
    // index this array directly. A new pool needs its row at the place of its number.
    static PoolState* pools = new PoolState[LAYER_POOL_COUNT]{
        {{}, 32, 32}, {{}, 32, 32}, {{}, 256, 256},   {{}, 32, 32}, {{}, 64, 64},
        {{}, 32, 32}, {{}, 32, 32}, {{}, 1024, 1024}, {{}, 32, 32}, {{}, 32, 32},
    };
    return pools;
}
bool s_poolsReady = false;

// Layer ids continue from the larger of this and the base, see NextLayerID.
int32_t s_lastLayerId = 0;
int32_t s_layerIdBase = 0;
int32_t s_nextElementId = 0;
// -1 means no target, and layer functions then work on the current room.
int32_t s_targetRoom = -1;
bool s_depthForced = false;
float s_forcedDepth = 0.0f;
uint32_t s_globalTileMask = 0x7FFFFFFF;
CInstance* s_scriptInstance = nullptr;

void* MakeRecord(int32_t pool)
{
    switch (pool) {
    case LAYER_POOL_LAYERS:
        return new CLayer();
    case LAYER_ELEMENT_BACKGROUND:
        return new CLayerBackgroundElement();
    case LAYER_ELEMENT_INSTANCE:
        return new CLayerInstanceElement();
    case LAYER_ELEMENT_OLD_TILES:
        return new CLayerTileListElement();
    case LAYER_ELEMENT_SPRITE:
        return new CLayerSpriteElement();
    case LAYER_ELEMENT_TILEMAP:
        return new CLayerTilemapElement();
    case LAYER_ELEMENT_PARTICLES:
        return new CLayerParticleElement();
    case LAYER_ELEMENT_TILE:
        return new CLayerTileElement();
    case LAYER_ELEMENT_SEQUENCE:
        return new CLayerSequenceElement();
    default:
        // Tile blocks take the default here, but sequence elements take it in DeleteRecord. A new
        // pool needs its own case in both switches, or its records would be made as one type and
        // deleted as another.
        return new CLayerTileBlock();
    }
}

void DeleteRecord(int32_t pool, void* record)
{
    switch (pool) {
    case LAYER_POOL_LAYERS:
        delete static_cast<CLayer*>(record);
        break;
    case LAYER_POOL_TILE_BLOCKS:
        delete static_cast<CLayerTileBlock*>(record);
        break;
    case LAYER_ELEMENT_BACKGROUND:
        delete static_cast<CLayerBackgroundElement*>(record);
        break;
    case LAYER_ELEMENT_INSTANCE:
        delete static_cast<CLayerInstanceElement*>(record);
        break;
    case LAYER_ELEMENT_OLD_TILES:
        delete static_cast<CLayerTileListElement*>(record);
        break;
    case LAYER_ELEMENT_SPRITE:
        delete static_cast<CLayerSpriteElement*>(record);
        break;
    case LAYER_ELEMENT_TILEMAP:
        delete static_cast<CLayerTilemapElement*>(record);
        break;
    case LAYER_ELEMENT_PARTICLES:
        delete static_cast<CLayerParticleElement*>(record);
        break;
    case LAYER_ELEMENT_TILE:
        delete static_cast<CLayerTileElement*>(record);
        break;
    default:
        delete static_cast<CLayerSequenceElement*>(record);
        break;
    }
}

void* Take(int32_t pool)
{
    PoolState& p = Pools()[pool];
    // A pool starting at 32 adds 32 records the first time it runs empty, then 64, then 128. This
    // also lets records be taken before InitPools has run.
    if (p.free.empty()) {
        for (int32_t i = 0; i < p.refill; ++i)
            p.free.push_back(MakeRecord(pool));
        p.refill *= 2;
    }
    void* record = p.free.back();
    p.free.pop_back();
    return record;
}

void Give(int32_t pool, void* record)
{
    // Rooms destroyed after FreePools still return their records here, and keeping them would
    // refill a pool that has been emptied. The caller has already reset the record.
    if (!s_poolsReady) {
        DeleteRecord(pool, record);
        return;
    }
    Pools()[pool].free.push_back(record);
}

void ReleaseValue(RValue* value)
{
    RValue_Free(value);
    // The number -1 is what a new layer holds in a script slot with no script.
    value->kind = KIND_NUMBER;
    value->val = -1.0;
}
} // namespace

void Layer_KeepGameData(const ByteReader& file)
{
    // What counts is the address range, which Layer_IsGameData compares pointers with. A later
    // call replaces it, so pointers into an earlier file are then no longer recognised.
    s_gameData = ByteReader(file.Data(), file.Size());
}

bool Layer_IsGameData(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    const uint8_t* start = s_gameData.Data();
    // Tells names and tile arrays that lie inside the loaded file, and so must not be freed one by
    // one, from those on the heap. The end is exclusive, and null or no kept file gives false.
    return p != nullptr && start != nullptr && p >= start && p < start + s_gameData.Size();
}

const char* Layer_InternName(const char* text)
{
    // Element names are never owned by their element; names that come from outside the game data
    // live here for the run, each text once.
    static std::set<std::string> names;
    if (text == nullptr)
        return nullptr;
    // A std::set does not move its strings when it grows, so the returned pointer stays valid;
    // equal texts get the same pointer.
    return names.insert(text).first->c_str();
}

void Layer_ReleaseTileBlocks(CLayerTileListElement* element)
{
    while (CLayerTileBlock* block = element->m_tiles.m_pFirst) {
        // Unlinked before the reset, which overwrites the whole block.
        element->m_tiles.Remove(block);
        *block = CLayerTileBlock();
        Give(LAYER_POOL_TILE_BLOCKS, block);
    }
}

CLayerTileBlock* Layer_GetNewTileBlock()
{
    return static_cast<CLayerTileBlock*>(Take(LAYER_POOL_TILE_BLOCKS));
}

// ---- effect parameters ----

EffectParam::~EffectParam()
{
    MemoryManager::Free(name);
    // A text parameter owns its strings as well as the array, so the strings go first. The count
    // must match the array's real length, as it bounds this loop.
    if (kind == EFFECT_PARAM_TEXT && values != nullptr)
        for (int32_t i = 0; i < count; ++i)
            MemoryManager::Free(static_cast<char**>(values)[i]);
    MemoryManager::Free(values);
}

// Gives the stored kind, the bytes of one value and the step for a type number. Types 0 and 1 are
// both 4-byte floats and differ in the step, 1 against 4. An unknown type gives zeros, so size 0
// tells it apart.
void EffectParam::TypeInfo(int32_t type, uint32_t* kind, int32_t* size, int32_t* step)
{
    switch (type) {
    case 0:
        *kind = EFFECT_PARAM_FLOAT, *size = 4, *step = 1;
        break;
    case 1:
        *kind = EFFECT_PARAM_FLOAT, *size = 4, *step = 4;
        break;
    case 2:
        *kind = EFFECT_PARAM_TEXT, *size = static_cast<int32_t>(sizeof(char*)), *step = 1;
        break;
    default:
        *kind = 0, *size = 0, *step = 0;
        break;
    }
}

EffectParams::~EffectParams()
{
    MemoryManager::Free(type);
    // The array form runs the destructor of each parameter, which releases its name and values.
    delete[] params;
}

// A deep copy: the two sides share no text or array and can be destroyed in either order. The
// destination must hold nothing yet, because its old pointers are overwritten without being freed.
void EffectParams_Copy(EffectParams* destination, const EffectParams* source)
{
    destination->type = source->type != nullptr ? KKStrDup(source->type) : nullptr;
    destination->count = source->count;
    destination->params = source->count > 0 ? new EffectParam[static_cast<size_t>(source->count)] : nullptr;
    for (int32_t i = 0; i < source->count; ++i) {
        const EffectParam& from = source->params[i];
        EffectParam& to = destination->params[i];
        to.name = from.name != nullptr ? KKStrDup(from.name) : nullptr;
        to.kind = from.kind;
        to.count = from.count;
        // The count is already copied at this point, so a parameter can have a count and still no
        // values; readers must test the pointer as well.
        if (from.values == nullptr || from.count <= 0)
            continue;
        const auto n = static_cast<size_t>(from.count);
        switch (from.kind) {
        case EFFECT_PARAM_FLOAT:
        case EFFECT_PARAM_INT:
            to.values = MemoryManager::Alloc(n * 4, __FILE__, __LINE__, false);
            std::memcpy(to.values, from.values, n * 4);
            break;
        case EFFECT_PARAM_BOOL:
            // Flags take one byte each, where floats and integers take four: three flags are 3
            // bytes, three floats 12.
            to.values = MemoryManager::Alloc(n, __FILE__, __LINE__, false);
            std::memcpy(to.values, from.values, n);
            break;
        case EFFECT_PARAM_TEXT: {
            auto** texts = static_cast<char**>(MemoryManager::Alloc(n * sizeof(char*), __FILE__, __LINE__, false));
            // Null entries stay null, and the other strings are duplicated, since the destructor
            // frees them one by one.
            for (size_t k = 0; k < n; ++k) {
                const char* text = static_cast<char**>(from.values)[k];
                texts[k] = text != nullptr ? KKStrDup(text) : nullptr;
            }
            to.values = texts;
            break;
        }
        default:
            to.count = from.count;
            break;
        }
    }
    destination->singleLayerOnly = source->singleLayerOnly;
}

// ---- proxy ----

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : KKObjectBase(0, KIND_UNSET), m_pLayer(layer)
{
    m_objectKind = OBJECT_KIND_CONTAINER;
}

// Marks on behalf of the layer, which is not a collected object itself: the objects in its two
// scripts and its effect are pushed for marking, or the collector could take them while the layer
// still uses them. After the layer's Reset the pointer is null and there is nothing to push.
bool Layer_GCProxy::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    if (m_pLayer != nullptr)
        for (const RValue* value : {&m_pLayer->m_beginScript, &m_pLayer->m_endScript, &m_pLayer->m_effect})
            if (RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr)
                GC_PushMarkStack(value->pObj, false);
    return true;
}

void Layer_GCProxy::Free(bool keepStorage)
{
    // Both ways of freeing delete the proxy whatever keepStorage says, so it must not be touched
    // afterwards.
    FreeContents(keepStorage, nullptr);
    delete this;
}

void Layer_GCProxy::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

// ---- layers ----

CLayer::CLayer()
{
    m_beginScript.kind = KIND_NUMBER;
    m_beginScript.val = -1.0;
    m_endScript.kind = KIND_NUMBER;
    m_endScript.val = -1.0;
    // An empty effect is undefined, while an empty script slot is the number -1.
    m_effect.kind = KIND_UNDEFINED;
    m_effect.v64 = 0;
    m_elements.m_DeleteType = 1;
}

CLayer::~CLayer()
{
    Reset();
}

// Brings a layer back to its defaults for the pool and the destructor. Its elements should be
// taken out first, as ~CRoomLayers does: the list is simply replaced here, and nothing returns
// them to their pools.
void CLayer::Reset()
{
    // A name read from the game file points into the file's memory and is not the layer's to free.
    if (!Layer_IsGameData(m_pName))
        MemoryManager::Free(m_pName);
    m_pName = nullptr;
    delete m_pEffectInfo;
    m_pEffectInfo = nullptr;
    if (m_pProxy != nullptr) {
        // The link back is cut before the reference is dropped, because the proxy can outlive the
        // layer until the collector takes it, and Mark would otherwise read a reused layer.
        m_pProxy->m_pLayer = nullptr;
        RemoveGlobalObjectReference(m_pProxy);
        m_pProxy = nullptr;
    }
    ReleaseValue(&m_beginScript);
    ReleaseValue(&m_endScript);
    RValue_Free(&m_effect);
    m_effect.kind = KIND_UNDEFINED;
    m_effect.v64 = 0;
    m_id = -1;
    m_depth = 0;
    m_xoffset = m_yoffset = m_hspeed = m_vspeed = 0.0f;
    m_visible = true;
    m_deleting = false;
    m_dynamic = false;
    m_effectEnabled = true;
    m_effectToBeEnabled = true;
    m_shaderID = -1;
    m_elements = LinkedList<CLayerElementBase>();
    m_pNext = m_pPrev = nullptr;
}

void CLayer::SetName(const char* text)
{
    // The old name is freed before the new text is duplicated, so the text must not be the layer's
    // own heap copy.
    if (!Layer_IsGameData(m_pName))
        MemoryManager::Free(m_pName);
    m_pName = text != nullptr ? KKStrDup(text) : nullptr;
}

void CLayer::StoreValue(RValue* slot, const RValue* value)
{
    // The proxy is made when the first object value arrives and is kept alive by a global
    // reference until Reset. A layer that has held nothing but numbers has none.
    if (RValue_Kind(*value) == KIND_OBJECT && m_pProxy == nullptr) {
        m_pProxy = new Layer_GCProxy(this);
        GC_RegisterObject(m_pProxy);
        AddGlobalObjectReference(m_pProxy);
    }
    // The copy runs with the proxy as the current context, and the push must stay paired with the
    // pop. The slot is freed before the value is read, so the value must not be the slot itself.
    PushContextStack(m_pProxy);
    RValue_Free(slot);
    RValue_Copy(slot, value);
    PopContextStack(1);
}

void CLayer::StoreScript(RValue* slot, const RValue* value, const char* function)
{
    // A value that fails the check leaves the old script in place; the function name is handed to
    // the check for its report.
    if (!Script_CheckReference(value, function))
        return;
    StoreValue(slot, value);
}

void CLayer::SetBeginScript(const RValue* value)
{
    StoreScript(&m_beginScript, value, "layer_script_begin");
}

void CLayer::SetEndScript(const RValue* value)
{
    StoreScript(&m_endScript, value, "layer_script_end");
}

void CLayer::SetEffect(const RValue* value)
{
    StoreValue(&m_effect, value);
}

bool CLayer::HasBeginScript() const
{
    return Layer_HasScript(&m_beginScript);
}

bool CLayer::HasEndScript() const
{
    return Layer_HasScript(&m_endScript);
}

CLayerElementBase* CLayer::GetElementFromID(int32_t id) const
{
    for (CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id)
            return e;
    return nullptr;
}

CLayerElementBase* CLayer::GetElementFromName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Unnamed elements are passed over, and of several equal names the first in list order wins.
    for (CLayerElementBase* e = m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_pName != nullptr && Layer_NamesEqual(e->m_pName, name))
            return e;
    return nullptr;
}

void CLayer::MoveDeactivatedToEnd()
{
    // The walk goes backwards from the original last element, which stays where it is as the end
    // mark. With d1 and d2 deactivated, the list d1 B d2 C becomes d1 B C d2 and then B C d2 d1,
    // so the moved elements end up in reverse order.
    CLayerElementBase* stop = m_elements.m_pLast;
    for (CLayerElementBase* e = m_elements.m_pLast; e != nullptr;) {
        // Read before the element is relinked, since moving it to the end changes its neighbours;
        // the walk therefore does not meet moved elements again.
        CLayerElementBase* prev = e->m_pPrev;
        if (e->m_type == LAYER_ELEMENT_INSTANCE) {
            const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0 && e != stop) {
                m_elements.Remove(e);
                m_elements.InsertLast(e);
            }
        }
        e = prev;
    }
}

CRoomLayers::CRoomLayers() : m_LayerLookup(128), m_LayerElementLookup(128), m_InstanceElementLookup(128) {}

CRoomLayers::~CRoomLayers()
{
    // Every element and layer goes back to its pool (or is deleted once the pools are gone).
    while (CLayer* layer = m_Layers.m_pFirst) {
        while (CLayerElementBase* element = layer->m_elements.m_pFirst) {
            // Taken out of the list before FreeElement, which overwrites the element and may
            // delete it.
            layer->m_elements.Remove(element);
            CLayerManager::FreeElement(element);
        }
        m_Layers.Remove(layer);
        CLayerManager::FreeLayer(layer);
    }
}

// ---- pools ----

void CLayerManager::InitPools()
{
    for (int32_t pool = 0; pool < LAYER_POOL_COUNT; ++pool) {
        PoolState& p = Pools()[pool];
        p.refill = p.initial;
        // Tops the pool up to its starting size and keeps records already in it, so a second call
        // adds just what is missing.
        while (static_cast<int32_t>(p.free.size()) < p.initial)
            p.free.push_back(MakeRecord(pool));
    }
    s_poolsReady = true;
    s_globalTileMask = 0x7FFFFFFF;
    DiscardScriptInstance();
}

void CLayerManager::FreePools()
{
    for (int32_t pool = 0; pool < LAYER_POOL_COUNT; ++pool) {
        PoolState& p = Pools()[pool];
        // Covers the records lying in the free lists. Those still used by rooms are deleted later
        // by Give, once the ready flag below is false.
        for (void* record : p.free)
            DeleteRecord(pool, record);
        p.free.clear();
        p.free.shrink_to_fit();
        p.refill = p.initial;
    }
    s_poolsReady = false;
    DiscardScriptInstance();
}

bool CLayerManager::PoolsReady()
{
    return s_poolsReady;
}

int32_t CLayerManager::PoolFreeCount(int32_t pool)
{
    // A pool number out of range reads as 0 here and in PoolRefillCount.
    return pool >= 0 && pool < LAYER_POOL_COUNT ? static_cast<int32_t>(Pools()[pool].free.size()) : 0;
}

int32_t CLayerManager::PoolRefillCount(int32_t pool)
{
    return pool >= 0 && pool < LAYER_POOL_COUNT ? Pools()[pool].refill : 0;
}

CLayer* CLayerManager::GetNewLayer()
{
    return static_cast<CLayer*>(Take(LAYER_POOL_LAYERS));
}

// The pool's pointer is read first as the element base and then as the element type, while
// MakeRecord stored it as the element type itself. The base must therefore sit at the very start
// of each element type.
#define LAYER_POOL_TAKE(Name, Type, Kind)                                                                              \
    Type* CLayerManager::Name()                                                                                        \
    {                                                                                                                  \
        return static_cast<Type*>(static_cast<CLayerElementBase*>(Take(Kind)));                                        \
    }
LAYER_POOL_TAKE(GetNewBackgroundElement, CLayerBackgroundElement, LAYER_ELEMENT_BACKGROUND)
LAYER_POOL_TAKE(GetNewInstanceElement, CLayerInstanceElement, LAYER_ELEMENT_INSTANCE)
LAYER_POOL_TAKE(GetNewTileListElement, CLayerTileListElement, LAYER_ELEMENT_OLD_TILES)
LAYER_POOL_TAKE(GetNewSpriteElement, CLayerSpriteElement, LAYER_ELEMENT_SPRITE)
LAYER_POOL_TAKE(GetNewTilemapElement, CLayerTilemapElement, LAYER_ELEMENT_TILEMAP)
LAYER_POOL_TAKE(GetNewParticleElement, CLayerParticleElement, LAYER_ELEMENT_PARTICLES)
LAYER_POOL_TAKE(GetNewTileElement, CLayerTileElement, LAYER_ELEMENT_TILE)
LAYER_POOL_TAKE(GetNewSequenceElement, CLayerSequenceElement, LAYER_ELEMENT_SEQUENCE)
#undef LAYER_POOL_TAKE

void CLayerManager::FreeLayer(CLayer* layer)
{
    // Null is accepted here, unlike in FreeElement, which reads the type at once.
    if (layer == nullptr)
        return;
    layer->Reset();
    Give(LAYER_POOL_LAYERS, layer);
}

// Releases what the element owns, overwrites it with a default one and returns it to the pool of
// its type. The element must already be out of its layer's list, since its links are wiped too.
void CLayerManager::FreeElement(CLayerElementBase* element)
{
    switch (element->m_type) {
    case LAYER_ELEMENT_BACKGROUND: {
        auto* e = static_cast<CLayerBackgroundElement*>(element);
        delete e->m_pBackground;
        *e = CLayerBackgroundElement();
        break;
    }
    case LAYER_ELEMENT_INSTANCE:
        *static_cast<CLayerInstanceElement*>(element) = CLayerInstanceElement();
        break;
    case LAYER_ELEMENT_OLD_TILES: {
        auto* e = static_cast<CLayerTileListElement*>(element);
        MemoryManager::Free(e->m_pStoredTiles);
        // The blocks go back to their pool before the assignment below, which would otherwise lose
        // the list that holds them.
        Layer_ReleaseTileBlocks(e);
        *e = CLayerTileListElement();
        break;
    }
    case LAYER_ELEMENT_SPRITE:
        *static_cast<CLayerSpriteElement*>(element) = CLayerSpriteElement();
        break;
    case LAYER_ELEMENT_TILEMAP: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        // Tile data may still lie inside the loaded game file; a heap array is the element's own
        // and is freed.
        if (!Layer_IsGameData(e->m_pTiles))
            MemoryManager::Free(e->m_pTiles);
        *e = CLayerTilemapElement();
        break;
    }
    case LAYER_ELEMENT_PARTICLES:
        *static_cast<CLayerParticleElement*>(element) = CLayerParticleElement();
        break;
    case LAYER_ELEMENT_TILE:
        *static_cast<CLayerTileElement*>(element) = CLayerTileElement();
        break;
    case LAYER_ELEMENT_SEQUENCE:
        *static_cast<CLayerSequenceElement*>(element) = CLayerSequenceElement();
        break;
    default:
        // An unknown type has no pool to go to, so the element is left as it is.
        return;
    }
    // The type is read after the reset, so the default constructor of an element type must set its
    // own type number, or the record would land in the wrong pool.
    Give(element->m_type, element);
}

// ---- ids and globals ----

int32_t CLayerManager::NextLayerID()
{
    // With the last id 5 and the base 100 the next ids are 101 and 102. A base below the last id
    // has no effect, so ids do not repeat when the base is lowered.
    s_lastLayerId = std::max(s_lastLayerId, s_layerIdBase) + 1;
    return s_lastLayerId;
}

int32_t CLayerManager::NextElementID()
{
    // Element ids start at 0 and have their own counter, so an element and a layer can share a
    // number.
    return s_nextElementId++;
}

void CLayerManager::SetLayerIDBase(int32_t base)
{
    s_layerIdBase = base;
}

void Layer_RaiseLayerIDBase(int32_t id)
{
    // Unlike SetLayerIDBase this cannot lower the base, so ids already covered by it stay covered.
    s_layerIdBase = std::max(s_layerIdBase, id);
}

void CLayerManager::SetForcedDepth(float depth)
{
    // Held within 16000 either way: 20000 becomes 16000. Setting the depth does not switch forcing
    // on; SetDepthForced does that.
    s_forcedDepth = std::clamp(depth, -kMaxDepth, kMaxDepth);
}

bool CLayerManager::IsDepthForced()
{
    return s_depthForced;
}

void CLayerManager::SetDepthForced(bool forced)
{
    s_depthForced = forced;
}

float CLayerManager::GetForcedDepth()
{
    return s_forcedDepth;
}

int32_t CLayerManager::GetTargetRoomIndex()
{
    return s_targetRoom;
}

void CLayerManager::SetTargetRoomIndex(int32_t index)
{
    s_targetRoom = index;
}

CRoom* CLayerManager::GetTargetRoom()
{
    if (s_targetRoom != -1) {
        // A target index that yields no room falls back to the current room, which is null before
        // the first one, so callers must expect null.
        if (CRoom* room = Room_Data(s_targetRoom))
            return room;
    }
    return Run_CurrentRoom;
}

uint32_t CLayerManager::GetGlobalTileMask()
{
    return s_globalTileMask;
}

void CLayerManager::SetGlobalTileMask(uint32_t mask)
{
    s_globalTileMask = mask;
}

CInstance* CLayerManager::GetScriptInstance()
{
    return s_scriptInstance;
}

void CLayerManager::EnsureScriptInstance()
{
    // Made on first need and then reused; until this has run, GetScriptInstance and
    // Layer_ScriptSelf give null.
    if (s_scriptInstance == nullptr)
        s_scriptInstance = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
}

void CLayerManager::DiscardScriptInstance()
{
    // With the collector running the instance is left for it to take, and deleting it here as well
    // would free it twice. With the collector off nothing else would free it.
    if (s_scriptInstance != nullptr && !GC_IsEnabled())
        delete s_scriptInstance;
    s_scriptInstance = nullptr;
}

KKObjectBase* Layer_ScriptSelf()
{
    return CLayerManager::GetScriptInstance();
}
