/*
 * Writes a run-time room to a buffer and rebuilds one from it. Writing and parsing walk the same
 * fields in the same order, with a count ahead of each variable list, so a change to one needs the
 * same change in the other. Reading has two stages: the buffer is parsed into a plain record, then
 * the record is applied to the room, with the layers before the instances that may be placed on
 * them.
 */
#include "Files/Room/Room_Persist.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_InstanceSave.h"
#include "Files/Object/Object_InstanceSave_Reader.h"
#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_SavedFields.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {
// Smallest instance record: 45 fixed words (no path or timeline state) and the variable count.
constexpr int32_t INSTANCE_RECORD_MIN_BYTES = 46 * 4;
// 14 words, or 56 bytes a tile; it has to follow the fields that RoomSaved_Write writes for one.
constexpr int32_t TILE_RECORD_BYTES = 14 * 4;
// Smallest layer: id, an empty name, 7 words, 4 script words and 4 element counts.
constexpr int32_t LAYER_RECORD_MIN_BYTES = 4 + 1 + 7 * 4 + 4 * 4 + 4 * 4;

void S32(IBuffer* b, int32_t v)
{
    b->WriteNumber(BUFFER_S32, v);
}

// Holds everything parsed until the whole record is known to be good. It contains no live
// instances, so a failed read can drop it without any clean-up in the room.
struct RoomSaveRecord {
    RoomSavedSettings settings;
    std::array<RoomBackground, 8> backgrounds{};
    bool viewsEnabled = false;
    std::array<RoomView, 8> views{};
    std::vector<RoomTile> tiles;
    std::vector<LayerSavedState> layers;
    std::vector<InstanceSaveRecord> active;
    std::vector<InstanceSaveRecord> deactivated;
};

// Appends to the list and stops at the first bad record, leaving that one in the list; the caller
// must give up the whole record on false.
bool ParseInstances(SaveReader& r, std::vector<InstanceSaveRecord>* list, const char* field)
{
    int32_t n = 0;
    if (!r.Count(&n, INSTANCE_RECORD_MIN_BYTES, field))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        list->emplace_back();
        if (!InstanceSave_Parse(r, &list->back()))
            return false;
    }
    return true;
}

// Mirrors CRoom::Serialise step by step. There are no tags in the data, so one field read out of
// place would shift all that follow.
bool ParseRoom(SaveReader& r, RoomSaveRecord* rec)
{
    RoomSaved_Read(r, rec->settings);
    for (RoomBackground& b : rec->backgrounds)
        RoomSaved_Read(r, b);
    // Written as a full 32-bit word by Serialise.
    r.Bool(&rec->viewsEnabled, "views enabled");
    for (RoomView& v : rec->views)
        RoomSaved_Read(r, v);
    int32_t n = 0;
    if (!r.Count(&n, TILE_RECORD_BYTES, "tile count"))
        return false;
    // The count has been through the reader's Count with the tile size before memory is taken for
    // it.
    rec->tiles.resize(static_cast<size_t>(n));
    for (RoomTile& t : rec->tiles)
        RoomSaved_Read(r, t);
    if (!r.Count(&n, LAYER_RECORD_MIN_BYTES, "layer count"))
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (!LayerSavedState_Parse(r, &rec->layers.emplace_back()))
            return false;
    return ParseInstances(r, &rec->active, "active instance count") &&
           ParseInstances(r, &rec->deactivated, "deactivated instance count");
}

// A null caption or marker is saved as an empty string, so after a load the room has an allocated
// empty string in place of null.
RoomSavedSettings SavedSettings(const CRoom& room)
{
    RoomSavedSettings s;
    s.caption = room.m_pCaption != nullptr ? room.m_pCaption : "";
    s.width = room.m_width;
    s.height = room.m_height;
    s.speed = room.m_speed;
    s.persistent = room.m_persistent;
    s.colour = room.m_colour;
    s.showColour = room.m_showColour;
    s.creationCodeMarker = room.m_pCreationCodeMarker != nullptr ? room.m_pCreationCodeMarker : "";
    return s;
}

// The result belongs to no room list yet; the caller links it as active or deactivated. Without
// registerIt the id map and the layers do not know it either.
CInstance* MakeInstance(CRoom* room, InstanceSaveRecord* rec, bool registerIt)
{
    // Position, id and object are placeholders until InstanceSave_Apply fills in the saved state.
    auto* instance = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    InstanceSave_Apply(instance, rec, registerIt);
    AddGlobalObjectReference(instance);
    // A read instance stands on no layer of this room yet, whatever flags it was saved with.
    instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
    if (registerIt) {
        InstanceIdMap_Add(instance);
        CLayerManager::AddInstance(room, instance);
    }
    return instance;
}
} // namespace

void CRoom::Serialise(IBuffer* buffer)
{
    // Reported before the first byte is written.
    if (m_physicsEnabled)
        KKErrorText(ROOM_SAVE_PHYSICS_ERROR);
    RoomSaved_Write(buffer, SavedSettings(*this));
    for (const RoomBackground& b : m_backgrounds)
        RoomSaved_Write(buffer, b);
    S32(buffer, m_viewsEnabled);
    for (const RoomView& v : m_views)
        RoomSaved_Write(buffer, v);
    S32(buffer, static_cast<int32_t>(m_tiles.size()));
    for (const RoomTile& t : m_tiles)
        RoomSaved_Write(buffer, t);
    // The reader parses exactly as many records as the count says, so each count written here must
    // equal the length of the list that follows it.
    S32(buffer, CLayerManager::LayerCount(this));
    for (const CLayer* layer = CLayerManager::FirstLayer(this); layer != nullptr; layer = layer->m_pNext)
        CLayerManager::WriteLayerState(layer, buffer);
    // Active instances come first; the reader tells the two kinds apart by this order alone.
    S32(buffer, m_activeCount);
    for (CInstance* i = m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        i->Serialise(buffer);
    S32(buffer, m_deactiveCount);
    for (CInstance* i = m_pDeactiveHead; i != nullptr; i = i->m_pRoomNext)
        i->Serialise(buffer);
}

bool CRoom::Deserialise(IBuffer* buffer, bool registerInstances)
{
    RoomSaveRecord rec;
    // On false the room is as it was, because the parser has touched only rec.
    if (!SaveRecord_Read(buffer, [&rec](SaveReader& reader) { return ParseRoom(reader, &rec); }))
        return false;
    const RoomSavedSettings& settings = rec.settings;
    // The room owns these strings, so the old ones are freed and the new ones copied; rec's own go
    // away at the end of this call.
    MemoryManager::Free(m_pCaption);
    m_pCaption = KKStrDup(settings.caption.c_str());
    MemoryManager::Free(m_pCreationCodeMarker);
    m_pCreationCodeMarker = KKStrDup(settings.creationCodeMarker.c_str());
    m_width = settings.width;
    m_height = settings.height;
    m_speed = settings.speed;
    m_persistent = settings.persistent;
    m_colour = settings.colour;
    m_showColour = settings.showColour;
    m_backgrounds = rec.backgrounds;
    m_viewsEnabled = rec.viewsEnabled;
    m_views = rec.views;
    m_tiles = std::move(rec.tiles);
    // Points at the last tile, index 4 for five tiles. Without tiles there is no valid index and
    // the cache keeps its value.
    if (!m_tiles.empty())
        m_tileIndexCache = static_cast<int32_t>(m_tiles.size() - 1);
    // The layers have to be back before the instances, since MakeInstance may put an instance on
    // one of them.
    for (const LayerSavedState& l : rec.layers)
        CLayerManager::ReadLayerState(this, l);
    // Instances are added to whatever the lists already hold; nothing here empties them first.
    for (InstanceSaveRecord& r : rec.active)
        InsertActive(MakeInstance(this, &r, registerInstances));
    for (InstanceSaveRecord& r : rec.deactivated)
        LinkDeactivated(MakeInstance(this, &r, registerInstances));
    return true;
}
