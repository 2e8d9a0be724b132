#pragma once
// A room: its settings, eight old-style backgrounds and views, run-time tiles, the data it was made
// from and its layers, on top of what its instances live in (CRoomInstances: the active and the
// deactivated list, persistence and the physics world). Templates are loaded from the game
// file and never run; the current room is a run-time copy of one.

#include "Files/Object/Object_RoomInstances.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CCode;
class CInstance;
class IBuffer;
class CLayer;
struct CRoomLayers;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool htiled = true;
    bool vtiled = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView {
    bool visible = false;
    float xview = 0.0f;
    float yview = 0.0f;
    float wview = 640.0f;
    float hview = 480.0f;
    int32_t xport = 0;
    int32_t yport = 0;
    int32_t wport = 640;
    int32_t hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t object = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// An old-style tile of a running room or of a tile-list element.
struct RoomTile {
    float x = 0.0f;
    float y = 0.0f;
    int32_t background = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    float depth = 0.0f;
    int32_t id = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
};

// An instance record of a room's data (48 bytes in the game file). The two code words hold
// room-code slots (ROOM_NO_CODE_SLOT for none).
struct RoomInstanceRecord {
    int32_t x;
    int32_t y;
    int32_t objectIndex; // negative: the record makes no instance
    int32_t id;
    int32_t creationCode;
    float xscale;
    float yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour; // blend in bits 0..23, alpha 0..255 in bits 24..31
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(RoomInstanceRecord) == 48);

// A tile record of a room's data (48 bytes in the game file).
struct RoomTileRecord {
    int32_t x;
    int32_t y;
    int32_t background;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t id;
    float xscale;
    float yscale;
    uint32_t colour;
};
static_assert(sizeof(RoomTileRecord) == 48);

// The running form of a stored tile: the colour word splits into blend (bits 0-23) and alpha (24-31).
RoomTile RoomTile_FromRecord(const RoomTileRecord& record);

// A slot number past every room-code slot: reads as no code.
constexpr int32_t ROOM_NO_CODE_SLOT = 0x7FFFFFFF;

using RoomInstanceRecords = std::vector<RoomInstanceRecord>;
using RoomTileRecords = std::vector<RoomTileRecord>;

class CRoom : public CRoomInstances {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults: settings, backgrounds and views reset, both lists emptied, tiles, created
    // ids and layers released. The view surface and camera ids, physics settings, name, creation
    // code and effect layers stay.
    void Clear();

    // A new instance with the next instance id at (x, y), linked into the room, the id map, a layer
    // and the collision upkeep; no event runs. The depth form takes the given depth, the layer form
    // the layer's (null for no layer, making nothing).
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    CInstance* CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex);
    CInstance* CreateInstanceLayer(float x, float y, CLayer* layer, int32_t objectIndex);
    // Links an instance into the room, the id map, a layer and the collision upkeep: the instances
    // made here and those made elsewhere (instance_copy). The layer is the one given, or with none
    // the one the instance's depth finds; the place among instances of equal depth as asked.
    void AddInstance(CInstance* instance, CLayer* layer = nullptr, EqualDepth place = EqualDepth::Behind);
    // Takes the instance out of the room: layer, id map, pending lists, collision upkeep, object
    // lists, then its list; drops its global reference when asked.
    void RemoveInstance(CInstance* instance, bool dropReference);
    // RemoveInstance keeping the reference and the instance's object.
    void DetachInstance(CInstance* instance);
    // Takes every instance off both lists, its layer, the id map, the collector's roots and the
    // pending lists, without events; the instances themselves stay.
    void ClearInstances();
    // Clean Up on every active instance with flag 0x40 (game end).
    void CleanUpPersistentInstances();
    // The first 1000 active instances (address, depth, object name) on the debug console.
    void DumpActiveList();

    void AddEffectLayer(int32_t id);
    void RemoveEffectLayer(int32_t id);
    void ClearEffectLayers();
    void AddSequenceElement(int32_t id);
    void RemoveSequenceElement(int32_t id);

    // Per-frame upkeep.
    static void RemoveDestroyedInstances(CRoom* room, bool atRoomEnd);
    static void UpdateActiveLists(CRoom* room);
    static void ScrollBackgrounds(CRoom* room);
    static void UpdateLayers(CRoom* room);
    static void SortTiles(CRoom* room);

    // Old-style tiles of the running room. A tile is at a depth when its depth equals the given
    // one; its rectangle runs from (x, y) to (x + width x xscale, y + height x yscale), smaller
    // coordinate first, and holds a point when left <= px < right and top <= py < bottom.
    // Appends a copy that takes the next tile id; its index, which the index cache keeps.
    int32_t AddTile(const RoomTile& tile);
    // The index of the tile with the id (the cached one first), which becomes the cache; -1 when none.
    int32_t FindTile(int32_t id);
    // Of the tiles at the depth holding the point, the one whose centre is nearest (the earlier on
    // a tie); -1 when none.
    int32_t FindTileAt(float depth, float x, float y) const;
    // An index outside the tiles does nothing. The storage is released once no tile remains.
    void DeleteTile(int32_t index);
    void DeleteTilesAt(float depth, float x, float y);
    void DeleteTileLayer(float depth);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void ChangeTileDepth(float oldDepth, float newDepth);
    void ClearTiles();
    // The room's data tile list becomes a new empty one (a template's shared list is left alone).
    void ClearDataTiles();

    // The saved record of the room: settings, backgrounds, views, tiles, layers and both instance
    // lists. Deserialise reads into a fresh room; with register set its instances also join the
    // instance-id map and their layers. A damaged record is refused (SaveRecord_Error) and changes
    // neither the room nor the buffer's position.
    void Serialise(IBuffer* buffer);
    bool Deserialise(IBuffer* buffer, bool registerInstances);

    // Copies.
    static void CopyFrom(CRoom* target, const CRoom* source, bool clearFirst, bool createFromData);
    static int32_t AddInstanceRecord(CRoom* room, float x, float y, int32_t objectIndex);
    static void InitNewData(CRoom* room);

    int32_t m_tileIndexCache = -1;
    char* m_pCaption = nullptr; // owned
    int32_t m_speed = 30;
    int32_t m_width = 640;
    int32_t m_height = 480;
    uint32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    std::array<RoomBackground, 8> m_backgrounds{};
    bool m_viewsEnabled = false;
    bool m_clearWindow = false;
    bool m_clearDisplay = false;
    std::array<RoomView, 8> m_views{};
    char* m_pCreationCodeMarker = nullptr;  // owned; "" in rooms of a game file with code
    std::shared_ptr<CCode> m_pCreationCode; // shared between a template and its copies
    bool m_physicsEnabled = false;
    int32_t m_gravityX = 0;
    int32_t m_gravityY = 0;
    float m_pixelsToMetres = 0.1f;
    std::vector<int32_t> m_createdIds; // instances made from the data, waiting for their creation
    // The room's data: whether it has an entry, its speed word, and its instance and tile records
    // (null: the list is absent). Rooms made from one template share its records.
    bool m_hasDataEntry = false;
    int32_t m_dataSpeed = 0;
    std::shared_ptr<RoomInstanceRecords> m_pDataInstances;
    std::shared_ptr<RoomTileRecords> m_pDataTiles;
    std::vector<RoomTile> m_tiles;
    char* m_pName = nullptr; // owned
    bool m_ownsData = false; // room_duplicate copies hold records of their own
    int32_t m_formatVersion = 0;
    std::unique_ptr<CRoomLayers> m_pLayers;
    std::vector<int32_t> m_sequenceElements;
    std::vector<int32_t> m_effectLayers;
};
