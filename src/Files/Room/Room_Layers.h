#pragma once
// Room layers: the layer record, the eight element kinds, the intrusive lists that order them, the
// per-room containers and id maps, the pools every record comes from, and the layer manager's
// operations that keep lists, maps and the instances' own layer state consistent.

#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Room/Room_Class.h"
#include "Platform/Hash.h"

#include <cstdint>

class ByteReader;
class CInstance;
class CRoom;
class IBuffer;
class CLayer;

// Intrusive doubly linked list: records carry m_pNext and m_pPrev. The ownership mode says what
// Clear does with the records (0 nothing, 1 destroy and delete, 2 free only, 3 clean up then free).
template <typename T> struct LinkedList {
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    int32_t m_Count = 0;
    int32_t m_DeleteType = 1;

    void InsertFirst(T* record) { InsertBefore(m_pFirst, record); }
    void InsertLast(T* record) { InsertAfter(m_pLast, record); }
    // After the given record (at the front for null).
    void InsertAfter(T* after, T* record)
    {
        record->m_pPrev = after;
        record->m_pNext = after != nullptr ? after->m_pNext : m_pFirst;
        if (record->m_pNext != nullptr)
            record->m_pNext->m_pPrev = record;
        else
            m_pLast = record;
        if (after != nullptr)
            after->m_pNext = record;
        else
            m_pFirst = record;
        ++m_Count;
    }
    // Before the given record (at the end for null).
    void InsertBefore(T* before, T* record) { InsertAfter(before != nullptr ? before->m_pPrev : m_pLast, record); }
    void Remove(T* record)
    {
        (record->m_pPrev != nullptr ? record->m_pPrev->m_pNext : m_pFirst) = record->m_pNext;
        (record->m_pNext != nullptr ? record->m_pNext->m_pPrev : m_pLast) = record->m_pPrev;
        record->m_pNext = nullptr;
        record->m_pPrev = nullptr;
        --m_Count;
    }
    // One cursor moves a link at a time, the other two; they meet only in a cycle.
    bool HasCycle() const
    {
        const T* slow = m_pFirst;
        const T* fast = m_pFirst;
        while (fast != nullptr && fast->m_pNext != nullptr) {
            slow = slow->m_pNext;
            fast = fast->m_pNext->m_pNext;
            if (slow == fast)
                return true;
        }
        return false;
    }
};

enum LayerElementKind : int32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_OLD_TILES = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLES = 6,
    LAYER_ELEMENT_TILE = 7,
    LAYER_ELEMENT_SEQUENCE = 8,
};

// Sequence element override flags, read by the sequence update.
constexpr uint32_t SEQUENCE_ELEMENT_ANGLE_CHANGED = 0x100;
constexpr uint32_t SEQUENCE_ELEMENT_POSITION_CHANGED = 0x4000;
constexpr uint32_t SEQUENCE_ELEMENT_SCALE_CHANGED = 0x8000;

struct CLayerElementBase {
    int32_t m_type = 0;
    int32_t m_id = -1;
    bool m_bRuntimeDataInitialised = false; // started: linked to the live room
    const char* m_pName = nullptr;          // never owned
    CLayer* m_pLayer = nullptr;
    CLayerElementBase* m_pNext = nullptr;
    CLayerElementBase* m_pPrev = nullptr;
};

struct CBackGM {
    bool visible = false;
    bool foreground = false;
    int32_t index = 0;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    uint32_t blend = 0;
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElementBase {
    CLayerBackgroundElement() { m_type = LAYER_ELEMENT_BACKGROUND; }
    CBackGM* m_pBackground = nullptr; // owned
};

struct CLayerInstanceElement : CLayerElementBase {
    CLayerInstanceElement() { m_type = LAYER_ELEMENT_INSTANCE; }
    int32_t m_instanceID = -1;
    CInstance* m_pInstance = nullptr;
};

struct CLayerTileBlock {
    RoomTile tiles[32];
    uint32_t m_used = 0;
    CLayerTileBlock* m_pNext = nullptr;
    CLayerTileBlock* m_pPrev = nullptr;
};

struct CLayerTileListElement : CLayerElementBase {
    CLayerTileListElement()
    {
        m_type = LAYER_ELEMENT_OLD_TILES;
        m_tiles.m_DeleteType = 1;
    }
    RoomTileRecord* m_pStoredTiles = nullptr; // owned copy of the stored records
    int32_t m_numTiles = 0;
    LinkedList<CLayerTileBlock> m_tiles;
};

struct CLayerSpriteElement : CLayerElementBase {
    CLayerSpriteElement() { m_type = LAYER_ELEMENT_SPRITE; }
    int32_t m_spriteIndex = -1;
    float m_sequencePos = 0.0f; // shown frame
    float m_sequenceDir = 1.0f; // head direction
    float m_imageIndex = 0.0f;  // frame number
    float m_imageSpeed = 1.0f;
    int32_t m_speedType = 0;
    float m_imageScaleX = 1.0f;
    float m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    uint32_t m_imageBlend = 0xFFFFFFFFu;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;

    // Frame number and shown frame for a frame; the sprite's frames track wraps it.
    static void SetImageIndex(CLayerSpriteElement* element, float index);
};

struct CLayerTilemapElement : CLayerElementBase {
    CLayerTilemapElement() { m_type = LAYER_ELEMENT_TILEMAP; }
    int32_t m_backgroundIndex = -1; // tile set
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_mapWidth = 0;
    int32_t m_mapHeight = 0;
    float m_animationFrame = 0.0f;
    uint32_t* m_pTiles = nullptr; // width x height cells; in the game data or owned
    uint32_t m_tiles_mask = 0x7FFFFFFF;

    // Keeps the top-left overlap; sizes below 1 become 1.
    static void Resize(CLayerTilemapElement* element, int32_t width, int32_t height);
};

struct CLayerParticleElement : CLayerElementBase {
    CLayerParticleElement() { m_type = LAYER_ELEMENT_PARTICLES; }
    int32_t m_systemID = -1;
};

struct CLayerTileElement : CLayerElementBase {
    CLayerTileElement() { m_type = LAYER_ELEMENT_TILE; }
    bool m_visible = false;
    int32_t m_index = -1;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_w = 0;
    int32_t m_h = 0;
    float m_xscale = 1.0f;
    float m_yscale = 1.0f;
    float m_angle = 0.0f;
    uint32_t m_blend = 0xFFFFFFFFu;
    float m_alpha = 1.0f;
    int32_t m_xo = 0;
    int32_t m_yo = 0;
};

struct CLayerSequenceElement : CLayerElementBase {
    CLayerSequenceElement() { m_type = LAYER_ELEMENT_SEQUENCE; }
    int32_t m_sequenceIndex = -1;
    int32_t m_instanceIndex = -1;
    float m_speedScale = 1.0f;
    int32_t m_speedType = 0;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_angle = 0.0f;
    uint32_t m_blend = 0xFFFFFFFFu;
    float m_alpha = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_headPosition = 0.0f;
    uint32_t m_dirtyflags = 0;
};

// A stored effect parameter: float, 32-bit integer, byte or string values.
enum EffectParamKind : uint32_t {
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_TEXT = 4
};

struct EffectParam {
    EffectParam() = default;
    EffectParam(const EffectParam&) = delete;
    EffectParam& operator=(const EffectParam&) = delete;
    ~EffectParam();

    char* name = nullptr;
    uint32_t kind = 0;
    int32_t count = 0;
    void* values = nullptr; // count floats, integers, bytes or owned strings

    // Value kind, element size and count step of a stored property type (0 number, 1 colour, 2 text).
    static void TypeInfo(int32_t type, uint32_t* kind, int32_t* size, int32_t* step);
};

struct EffectParams {
    EffectParams() = default;
    EffectParams(const EffectParams&) = delete;
    EffectParams& operator=(const EffectParams&) = delete;
    ~EffectParams();

    char* type = nullptr;
    int32_t count = 0;
    EffectParam* params = nullptr;
    bool singleLayerOnly = false;
};

// Deep copy of a parameter set into an empty one.
void EffectParams_Copy(EffectParams* destination, const EffectParams* source);

// Keeps a layer's object values (scripts, effect) alive for the collector while the layer holds them.
class Layer_GCProxy : public KKObjectBase {
public:
    explicit Layer_GCProxy(CLayer* layer);
    ~Layer_GCProxy() override = default;

    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    CLayer* m_pLayer;
};

class CLayer {
public:
    CLayer();
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // Releases what the layer owns (name unless it lies in the game data, effect data, proxy) and
    // returns every record to the fresh state, elements left to the caller.
    void Reset();
    void SetName(const char* text);
    // The script setters check the value as a script reference ("layer_script_begin"/"..._end").
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetEffect(const RValue* value);
    bool HasBeginScript() const;
    bool HasEndScript() const;
    CLayerElementBase* GetElementFromID(int32_t id) const;
    CLayerElementBase* GetElementFromName(const char* name) const;
    // Moves every deactivated instance's element to the end of the list.
    void MoveDeactivatedToEnd();

    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xoffset = 0.0f;
    float m_yoffset = 0.0f;
    float m_hspeed = 0.0f;
    float m_vspeed = 0.0f;
    bool m_visible = true;
    bool m_deleting = false;
    bool m_dynamic = false;
    char* m_pName = nullptr;
    RValue m_beginScript;
    RValue m_endScript;
    bool m_effectEnabled = true;
    bool m_effectToBeEnabled = true;
    RValue m_effect;
    EffectParams* m_pEffectInfo = nullptr; // owned
    int32_t m_shaderID = -1;
    LinkedList<CLayerElementBase> m_elements;
    CLayer* m_pNext = nullptr;
    CLayer* m_pPrev = nullptr;
    Layer_GCProxy* m_pProxy = nullptr;

private:
    void StoreValue(RValue* slot, const RValue* value);
    // A begin or end script: refused, with the function named, unless it refers to a script.
    void StoreScript(RValue* slot, const RValue* value, const char* function);
};

// The layer containers of a room.
struct CRoomLayers {
    CRoomLayers();
    ~CRoomLayers();
    CRoomLayers(const CRoomLayers&) = delete;
    CRoomLayers& operator=(const CRoomLayers&) = delete;

    LinkedList<CLayer> m_Layers;
    CHashMap<int32_t, CLayer*> m_LayerLookup;
    CHashMap<int32_t, CLayerElementBase*> m_LayerElementLookup;
    CLayerElementBase* m_pCachedLayerElement = nullptr;
    CHashMap<int32_t, CLayerInstanceElement*> m_InstanceElementLookup;
};

// The layer fields and element groups of a saved room record (the elements the record keeps).
struct LayerSavedState;

class CLayerManager {
public:
    // Pools.
    static void InitPools();
    static void FreePools();
    static bool PoolsReady();
    static CLayer* GetNewLayer();
    static CLayerBackgroundElement* GetNewBackgroundElement();
    static CLayerInstanceElement* GetNewInstanceElement();
    static CLayerTileListElement* GetNewTileListElement();
    static CLayerSpriteElement* GetNewSpriteElement();
    static CLayerTilemapElement* GetNewTilemapElement();
    static CLayerParticleElement* GetNewParticleElement();
    static CLayerTileElement* GetNewTileElement();
    static CLayerSequenceElement* GetNewSequenceElement();
    static void FreeLayer(CLayer* layer);
    // Releases what the element owns, resets it and puts it first into its pool.
    static void FreeElement(CLayerElementBase* element);
    // The number of free records of a pool (0 layers, 1..8 element kinds, 9 tile blocks) and the
    // count of its next refill.
    static int32_t PoolFreeCount(int32_t pool);
    static int32_t PoolRefillCount(int32_t pool);

    // Ids and globals.
    static int32_t NextLayerID();
    static int32_t NextElementID();
    static void SetLayerIDBase(int32_t base);
    static void SetForcedDepth(float depth);
    static bool IsDepthForced();
    static void SetDepthForced(bool forced);
    static float GetForcedDepth();
    static int32_t GetTargetRoomIndex();
    static void SetTargetRoomIndex(int32_t index);
    static CRoom* GetTargetRoom();
    static uint32_t GetGlobalTileMask();
    static void SetGlobalTileMask(uint32_t mask);
    static CInstance* GetScriptInstance();
    // Makes the layer-script instance unless it exists.
    static void EnsureScriptInstance();
    static void DiscardScriptInstance();

    // Layers.
    static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name);
    static CLayer* AddDynamicLayer(CRoom* room, int32_t depth);
    static void InsertLayer(CRoom* room, CLayer* layer);
    static void RemoveLayer(CRoom* room, int32_t id);
    static void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
    static void ChangeLayerDepthByID(CRoom* room, int32_t id, int32_t depth, bool merge);
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    static int32_t GetLayerDepth(CRoom* room, int32_t id);
    static CLayer* GetLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
    static CLayer* GetLayerByIndex(CRoom* room, int32_t n);
    static bool IsLayerListSorted(CRoom* room);
    static CLayer* FirstLayer(CRoom* room);
    static int32_t LayerCount(CRoom* room);

    // Elements.
    static void AddElementToLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool atEnd);
    static int32_t AddNewElement(CRoom* room, CLayer* layer, CLayerElementBase* element, bool start);
    static int32_t AddNewElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* element, bool start,
                                        bool useDynamicLayer);
    static void LinkElementToRoom(CRoom* room, CLayer* layer, CLayerElementBase* element);
    static void MarkElementLinked(CLayerElementBase* element);
    static void StopElement(CRoom* room, CLayerElementBase* element);
    static void RemoveElement(CRoom* room, int32_t id, bool removeEmptyDynamicLayer, bool destroyInstance);
    static void RemoveElementFromLayer(CRoom* room, CLayer* layer, CLayerElementBase* element, bool destroyInstance);
    static void MoveElement(CRoom* room, CLayerElementBase* element, CLayer* layer);
    static CLayerElementBase* GetElementFromID(CRoom* room, int32_t id, CLayer** outLayer = nullptr);
    static CLayerElementBase* GetElementFromName(CRoom* room, const char* name, CLayer** outLayer = nullptr);

    // Instances.
    static void AddInstance(CRoom* room, CInstance* instance);
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstanceIDFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
    static void RelinkInstanceElement(CRoom* room, CInstance* instance);
    static int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId);
    static int32_t GetInstanceLayerIDField(const CInstance* instance);

    // Life cycle in a room.
    // Reads the room's layer list at a file offset; false with a load error naming the room when
    // the list does not fit the file.
    static bool LoadRoomLayers(const ByteReader& file, CRoom* room, uint32_t listOffset);
    static void BuildRoomLayers(CRoom* room, const CRoom* templateRoom);
    static void RoomStart(CRoom* room);
    static void UpdateInstanceDepth(CRoom* room, CInstance* instance);
    static void RoomEnd(CRoom* room);
    static void CleanRoomLayers(CRoom* room);
    // Saved room records: one layer with the element kinds the record keeps.
    static void WriteLayerState(const CLayer* layer, IBuffer* buffer);
    static void ReadLayerState(CRoom* room, const LayerSavedState& state);
};
