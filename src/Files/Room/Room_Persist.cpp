#include "Files/Room/Room_Persist.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_InstanceSave.h"
#include "Files/Object/Object_InstanceSave_Reader.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {
// Smallest instance record: 45 fixed words (no path or timeline state) and the variable count.
constexpr int32_t INSTANCE_RECORD_MIN_BYTES = 46 * 4;
constexpr int32_t TILE_RECORD_BYTES = 14 * 4;
// Smallest layer: id, an empty name, 7 words, 4 script words and 4 element counts.
constexpr int32_t LAYER_RECORD_MIN_BYTES = 4 + 1 + 7 * 4 + 4 * 4 + 4 * 4;

void S32(IBuffer* b, int32_t v)
{
    b->WriteNumber(BUFFER_S32, v);
}

void F32(IBuffer* b, float v)
{
    b->WriteNumber(BUFFER_F32, v);
}

void U32(IBuffer* b, uint32_t v)
{
    b->WriteNumber(BUFFER_U32, v);
}

struct LayerSaveRecord {
    int32_t id = 0;
    std::string name;
    int32_t depth = 0;
    float xOffset = 0.0f, yOffset = 0.0f, hSpeed = 0.0f, vSpeed = 0.0f;
    bool visible = true;
    bool dynamic = false;
};

struct RoomSaveRecord {
    std::string caption;
    int32_t width = 0, height = 0, speed = 0;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = false;
    std::string creationCodeMarker;
    std::array<RoomBackground, 8> backgrounds{};
    bool viewsEnabled = false;
    std::array<RoomView, 8> views{};
    std::vector<RoomTile> tiles;
    std::vector<LayerSaveRecord> layers;
    std::vector<InstanceSaveRecord> active;
    std::vector<InstanceSaveRecord> deactivated;
};

// Layer elements: checked and passed over; the room keeps no element of these kinds yet.
bool SkipLayerElements(SaveReader& r)
{
    int32_t n = 0;
    int32_t i32 = 0;
    uint32_t u = 0;
    float f = 0.0f;
    std::string text;
    if (!r.Count(&n, 13 * 4, "background element count"))
        return false;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < 13; ++k)
            r.S32(&i32, "background element");
    if (!r.Count(&n, 4 + 1 + 6 * 4, "tilemap element count"))
        return false;
    for (int32_t i = 0; i < n && r.Ok(); ++i) {
        int32_t w = 0, h = 0;
        r.S32(&i32, "tilemap tile set");
        r.String(&text, "tilemap name");
        r.F32(&f, "tilemap x");
        r.F32(&f, "tilemap y");
        r.S32(&w, "tilemap width");
        r.S32(&h, "tilemap height");
        r.F32(&f, "tilemap frame");
        if (!r.Ok())
            return false;
        // Cells are compared with the words left, so that no product of the two sizes can overflow.
        const int64_t cells = static_cast<int64_t>(w) * h;
        if (w < 0 || h < 0 || cells > r.Remaining() / 4)
            return r.Fail("cell count larger than the record", "tilemap size");
        for (int64_t c = 0; c < cells; ++c)
            r.U32(&u, "tilemap cell");
        r.U32(&u, "tilemap mask");
    }
    if (!r.Count(&n, 10 * 4, "sprite element count"))
        return false;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < 10; ++k)
            r.S32(&i32, "sprite element");
    if (!r.Count(&n, 13 * 4, "tile element count"))
        return false;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < 13; ++k)
            r.S32(&i32, "tile element");
    return r.Ok();
}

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

bool ParseRoom(SaveReader& r, RoomSaveRecord* rec)
{
    r.String(&rec->caption, "room caption");
    r.S32(&rec->width, "room width");
    r.S32(&rec->height, "room height");
    r.S32(&rec->speed, "room speed");
    r.Bool(&rec->persistent, "room persistent");
    r.U32(&rec->colour, "room colour");
    r.Bool(&rec->showColour, "room show colour");
    r.String(&rec->creationCodeMarker, "room creation code marker");
    for (RoomBackground& b : rec->backgrounds) {
        int32_t blend = 0;
        r.Bool(&b.visible, "background");
        r.Bool(&b.foreground, "background");
        r.S32(&b.index, "background");
        r.F32(&b.x, "background");
        r.F32(&b.y, "background");
        r.Bool(&b.htiled, "background");
        r.Bool(&b.vtiled, "background");
        r.F32(&b.hspeed, "background");
        r.F32(&b.vspeed, "background");
        r.F32(&b.xscale, "background");
        r.F32(&b.yscale, "background");
        r.S32(&blend, "background");
        b.blend = static_cast<uint32_t>(blend);
        r.F32(&b.alpha, "background");
    }
    r.Bool(&rec->viewsEnabled, "views enabled");
    for (RoomView& v : rec->views) {
        int32_t rect[4] = {};
        r.Bool(&v.visible, "view");
        for (int32_t& k : rect)
            r.S32(&k, "view");
        v.xview = static_cast<float>(rect[0]);
        v.yview = static_cast<float>(rect[1]);
        v.wview = static_cast<float>(rect[2]);
        v.hview = static_cast<float>(rect[3]);
        for (int32_t* k : {&v.xport, &v.yport, &v.wport, &v.hport})
            r.S32(k, "view");
        r.F32(&v.angle, "view");
        for (int32_t* k : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.cameraId})
            r.S32(k, "view");
    }
    int32_t n = 0;
    if (!r.Count(&n, TILE_RECORD_BYTES, "tile count"))
        return false;
    rec->tiles.resize(static_cast<size_t>(n));
    for (RoomTile& t : rec->tiles) {
        int32_t blend = 0;
        r.F32(&t.x, "tile");
        r.F32(&t.y, "tile");
        for (int32_t* k : {&t.background, &t.left, &t.top, &t.width, &t.height})
            r.S32(k, "tile");
        r.F32(&t.depth, "tile");
        r.S32(&t.id, "tile");
        r.F32(&t.xscale, "tile");
        r.F32(&t.yscale, "tile");
        r.S32(&blend, "tile");
        t.blend = static_cast<uint32_t>(blend);
        r.F32(&t.alpha, "tile");
        r.Bool(&t.visible, "tile");
    }
    if (!r.Count(&n, LAYER_RECORD_MIN_BYTES, "layer count"))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        LayerSaveRecord& l = rec->layers.emplace_back();
        int32_t script = 0;
        r.S32(&l.id, "layer id");
        r.String(&l.name, "layer name");
        r.S32(&l.depth, "layer depth");
        for (float* f : {&l.xOffset, &l.yOffset, &l.hSpeed, &l.vSpeed})
            r.F32(f, "layer offsets");
        r.Bool(&l.visible, "layer visible");
        r.Bool(&l.dynamic, "layer dynamic");
        for (int32_t k = 0; k < 4; ++k)
            r.S32(&script, "layer scripts");
        if (!SkipLayerElements(r))
            return false;
    }
    return ParseInstances(r, &rec->active, "active instance count") &&
           ParseInstances(r, &rec->deactivated, "deactivated instance count");
}

void InsertLayer(CRoom* room, const LayerSaveRecord& rec)
{
    if (!room->m_pLayers)
        room->m_pLayers = std::make_unique<CRoomLayers>();
    auto layer = std::make_unique<CLayer>();
    layer->m_id = rec.id;
    layer->m_name = rec.name;
    layer->m_depth = rec.depth;
    layer->m_xOffset = rec.xOffset;
    layer->m_yOffset = rec.yOffset;
    layer->m_hSpeed = rec.hSpeed;
    layer->m_vSpeed = rec.vSpeed;
    layer->m_visible = rec.visible;
    layer->m_dynamic = rec.dynamic;
    auto& layers = room->m_pLayers->layers;
    auto at = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l->m_depth > rec.depth; });
    layers.insert(at, std::move(layer));
}

CInstance* MakeInstance(CRoom* room, InstanceSaveRecord* rec, bool registerIt)
{
    auto* instance = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    InstanceSave_Apply(instance, rec, registerIt);
    AddGlobalObjectReference(instance);
    if (registerIt) {
        InstanceIdMap_Add(instance);
        CLayerManager::AddInstance(room, instance);
    }
    return instance;
}
} // namespace

void CRoom::Serialise(IBuffer* buffer)
{
    if (m_physicsEnabled)
        KKErrorText(ROOM_SAVE_PHYSICS_ERROR);
    buffer->WriteString(m_pCaption != nullptr ? m_pCaption : "");
    S32(buffer, m_width);
    S32(buffer, m_height);
    S32(buffer, m_speed);
    S32(buffer, m_persistent ? 1 : 0);
    U32(buffer, m_colour);
    S32(buffer, m_showColour ? 1 : 0);
    buffer->WriteString(m_pCreationCodeMarker != nullptr ? m_pCreationCodeMarker : "");
    for (const RoomBackground& b : m_backgrounds) {
        S32(buffer, b.visible);
        S32(buffer, b.foreground);
        S32(buffer, b.index);
        F32(buffer, b.x);
        F32(buffer, b.y);
        S32(buffer, b.htiled);
        S32(buffer, b.vtiled);
        F32(buffer, b.hspeed);
        F32(buffer, b.vspeed);
        F32(buffer, b.xscale);
        F32(buffer, b.yscale);
        S32(buffer, static_cast<int32_t>(b.blend));
        F32(buffer, b.alpha);
    }
    S32(buffer, m_viewsEnabled);
    for (const RoomView& v : m_views) {
        S32(buffer, v.visible);
        for (float f : {v.xview, v.yview, v.wview, v.hview})
            S32(buffer, static_cast<int32_t>(f));
        for (int32_t k : {v.xport, v.yport, v.wport, v.hport})
            S32(buffer, k);
        F32(buffer, v.angle);
        for (int32_t k : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.cameraId})
            S32(buffer, k);
    }
    S32(buffer, static_cast<int32_t>(m_tiles.size()));
    for (const RoomTile& t : m_tiles) {
        F32(buffer, t.x);
        F32(buffer, t.y);
        for (int32_t k : {t.background, t.left, t.top, t.width, t.height})
            S32(buffer, k);
        F32(buffer, t.depth);
        S32(buffer, t.id);
        F32(buffer, t.xscale);
        F32(buffer, t.yscale);
        S32(buffer, static_cast<int32_t>(t.blend));
        F32(buffer, t.alpha);
        S32(buffer, t.visible);
    }
    const size_t layerCount = m_pLayers ? m_pLayers->layers.size() : 0;
    S32(buffer, static_cast<int32_t>(layerCount));
    for (size_t i = 0; i < layerCount; ++i) {
        const CLayer& l = *m_pLayers->layers[i];
        S32(buffer, l.m_id);
        buffer->WriteString(l.m_name.c_str());
        S32(buffer, l.m_depth);
        for (float f : {l.m_xOffset, l.m_yOffset, l.m_hSpeed, l.m_vSpeed})
            F32(buffer, f);
        S32(buffer, l.m_visible);
        S32(buffer, l.m_dynamic);
        // No begin or end script, effect or shader, and no elements of the saved kinds.
        for (int32_t k = 0; k < 4; ++k)
            S32(buffer, -1);
        for (int32_t k = 0; k < 4; ++k)
            S32(buffer, 0);
    }
    S32(buffer, m_activeCount);
    for (CInstance* i = m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        i->Serialise(buffer);
    S32(buffer, m_deactiveCount);
    for (CInstance* i = m_pDeactiveHead; i != nullptr; i = i->m_pRoomNext)
        i->Serialise(buffer);
}

bool CRoom::Deserialise(IBuffer* buffer, bool registerInstances)
{
    const int32_t start = buffer->m_Position;
    SaveReader reader(buffer);
    RoomSaveRecord rec;
    if (!ParseRoom(reader, &rec)) {
        buffer->m_Position = start;
        SaveRecord_SetError(reader.Error());
        return false;
    }
    SaveRecord_SetError("");
    MemoryManager::Free(m_pCaption);
    m_pCaption = KKStrDup(rec.caption.c_str());
    MemoryManager::Free(m_pCreationCodeMarker);
    m_pCreationCodeMarker = KKStrDup(rec.creationCodeMarker.c_str());
    m_width = rec.width;
    m_height = rec.height;
    m_speed = rec.speed;
    m_persistent = rec.persistent;
    m_colour = rec.colour;
    m_showColour = rec.showColour;
    m_backgrounds = rec.backgrounds;
    m_viewsEnabled = rec.viewsEnabled;
    m_views = rec.views;
    m_tiles = std::move(rec.tiles);
    if (!m_tiles.empty())
        m_tileIndexCache = static_cast<int32_t>(m_tiles.size() - 1);
    for (const LayerSaveRecord& l : rec.layers)
        InsertLayer(this, l);
    for (InstanceSaveRecord& r : rec.active)
        InsertActive(MakeInstance(this, &r, registerInstances));
    for (InstanceSaveRecord& r : rec.deactivated)
        LinkDeactivated(MakeInstance(this, &r, registerInstances));
    return true;
}
