// Layers through a room's life: the stored layers copied into the live room, elements started at
// room start and stopped at room end, instances re-layered after depth changes, layers returned to
// the pools, and the layer part of saved room records.

#include "Files/Buffer/IBuffer.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceSave_Reader.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayerEffectHooks.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/Room/Room_SavedFields.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Gives the caller its own block of cells, so edits to the copy never reach the source. Missing
// cells or a side of 0 or less give null; a 3 x 2 map copies 24 bytes.
uint32_t* CopyCells(const uint32_t* cells, int32_t width, int32_t height)
{
    if (cells == nullptr || width <= 0 || height <= 0)
        return nullptr;
    // Both sides are widened before the multiplication, because 70000 x 70000 already exceeds an
    // int32_t.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    auto* copy = static_cast<uint32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    std::memcpy(copy, cells, bytes);
    return copy;
}

// A copy of a template element for the live room, or null for kinds that are not copied.
CLayerElementBase* CopyElement(const CLayerElementBase* from)
{
    // Elements come fresh from CLayerManager, and the copied fields are set on top. The id is left
    // to the caller, BuildRoomLayers, which sets it before adding the element to a layer.
    switch (from->m_type) {
    case LAYER_ELEMENT_BACKGROUND: {
        const auto* s = static_cast<const CLayerBackgroundElement*>(from);
        // Tested before an element is requested, so that returning null leaves no unused element
        // behind.
        if (s->m_pBackground == nullptr)
            return nullptr;
        auto* e = CLayerManager::GetNewBackgroundElement();
        // The live element needs its own CBackGM, or changes made while the room runs would alter
        // the template. The name is shared by pointer.
        e->m_pBackground = new CBackGM(*s->m_pBackground);
        e->m_pName = s->m_pName;
        return e;
    }
    case LAYER_ELEMENT_INSTANCE: {
        auto* e = CLayerManager::GetNewInstanceElement();
        // Just the id travels. The pointer to a running instance is not set here, since the
        // template's layers describe instances by id.
        e->m_instanceID = static_cast<const CLayerInstanceElement*>(from)->m_instanceID;
        return e;
    }
    case LAYER_ELEMENT_OLD_TILES: {
        const auto* s = static_cast<const CLayerTileListElement*>(from);
        // Old tiles can exist as stored records, as tile blocks, or as both. An element with
        // neither is not worth copying.
        if (s->m_pStoredTiles == nullptr && s->m_tiles.m_Count == 0)
            return nullptr;
        auto* e = CLayerManager::GetNewTileListElement();
        if (s->m_pStoredTiles != nullptr && s->m_numTiles > 0) {
            // The records are copied as raw bytes into a block that belongs to the new element, so
            // the template keeps its own array.
            const size_t bytes = static_cast<size_t>(s->m_numTiles) * sizeof(RoomTileRecord);
            e->m_pStoredTiles = static_cast<RoomTileRecord*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
            std::memcpy(e->m_pStoredTiles, s->m_pStoredTiles, bytes);
            e->m_numTiles = s->m_numTiles;
        }
        if (s->m_tiles.m_Count > 0) {
            // Blocks are copied in list order. The tiles and the used count are taken over but not
            // the links, because InsertLast must join each new block to the new element's list.
            for (const CLayerTileBlock* b = s->m_tiles.m_pFirst; b != nullptr; b = b->m_pNext) {
                CLayerTileBlock* copy = Layer_GetNewTileBlock();
                std::copy(std::begin(b->tiles), std::end(b->tiles), std::begin(copy->tiles));
                copy->m_used = b->m_used;
                e->m_tiles.InsertLast(copy);
            }
            // Set just when blocks were copied; an element with stored records alone keeps the
            // value it was created with.
            e->m_bRuntimeDataInitialised = true;
        }
        return e;
    }
    case LAYER_ELEMENT_SPRITE: {
        const auto* s = static_cast<const CLayerSpriteElement*>(from);
        auto* e = CLayerManager::GetNewSpriteElement();
        e->m_spriteIndex = s->m_spriteIndex;
        e->m_imageIndex = s->m_imageIndex;
        // The position starts from the image index, not from the template's own position, in the
        // same way as the loader sets both from one stored value.
        e->m_sequencePos = s->m_imageIndex;
        e->m_imageSpeed = s->m_imageSpeed;
        e->m_speedType = s->m_speedType;
        e->m_imageScaleX = s->m_imageScaleX;
        e->m_imageScaleY = s->m_imageScaleY;
        e->m_imageAngle = s->m_imageAngle;
        e->m_imageBlend = s->m_imageBlend;
        e->m_imageAlpha = s->m_imageAlpha;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_pName = s->m_pName;
        return e;
    }
    case LAYER_ELEMENT_TILEMAP: {
        const auto* s = static_cast<const CLayerTilemapElement*>(from);
        auto* e = CLayerManager::GetNewTilemapElement();
        e->m_backgroundIndex = s->m_backgroundIndex;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_mapWidth = s->m_mapWidth;
        e->m_mapHeight = s->m_mapHeight;
        e->m_animationFrame = s->m_animationFrame;
        e->m_pName = s->m_pName;
        // The cells are duplicated because the template's may lie inside the game file. When
        // CopyCells returns null, the copied width and height still stand, so a reader must test
        // the pointer first.
        e->m_pTiles = CopyCells(s->m_pTiles, s->m_mapWidth, s->m_mapHeight);
        return e;
    }
    case LAYER_ELEMENT_PARTICLES: {
        auto* e = CLayerManager::GetNewParticleElement();
        e->m_systemID = static_cast<const CLayerParticleElement*>(from)->m_systemID;
        e->m_pName = from->m_pName;
        return e;
    }
    case LAYER_ELEMENT_TILE: {
        auto* e = CLayerManager::GetNewTileElement();
        const auto* s = static_cast<const CLayerTileElement*>(from);
        // The plain assignment below also overwrites the base part with the template's. The base
        // of the new element is therefore set aside and put back, which keeps its own links. The
        // name belongs to that base and has to be copied again afterwards.
        CLayerElementBase head = *e;
        *e = *s;
        static_cast<CLayerElementBase&>(*e) = head;
        e->m_pName = s->m_pName;
        return e;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* e = CLayerManager::GetNewSequenceElement();
        const auto* s = static_cast<const CLayerSequenceElement*>(from);
        // The same detour as for tiles: take over the sequence fields without losing the new
        // element's base part.
        CLayerElementBase head = *e;
        *e = *s;
        static_cast<CLayerElementBase&>(*e) = head;
        e->m_pName = s->m_pName;
        // Reset after the assignment, which has just brought over the template's flags.
        e->m_dirtyflags = 0;
        return e;
    }
    default:
        return nullptr;
    }
}

// Finds a layer for an instance that is on none: first the layer it names, then an existing layer
// at its depth, and last a new dynamic layer. Instances already on a layer are left alone, so it
// can run over the whole room.
void PlaceUnlayered(CRoom* room, CInstance* instance)
{
    if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0)
        return;
    // -1 names no layer. An id that is not found in this room falls through to the search by
    // depth.
    if (instance->m_layer != -1)
        if (CLayer* layer = CLayerManager::GetLayerFromID(room, instance->m_layer)) {
            CLayerManager::AddInstanceToLayer(room, layer, instance);
            return;
        }
    // Layer depths are whole numbers, so the fraction is cut towards zero: 100.9 looks for depth
    // 100, and -3.7 for -3.
    const auto depth = static_cast<int32_t>(std::trunc(instance->m_depth));
    CLayer* layer = CLayerManager::GetLayerAtDepth(room, depth, true);
    if (layer == nullptr)
        layer = CLayerManager::AddDynamicLayer(room, depth);
    CLayerManager::AddInstanceToLayer(room, layer, instance);
}
} // namespace

// Rebuilds the live room's layers from the template, keeping the template's layer ids, element ids
// and order. The room's previous layers are gone afterwards, but nothing is touched when either
// room has no layer storage.
void CLayerManager::BuildRoomLayers(CRoom* room, const CRoom* templateRoom)
{
    if (room == nullptr || templateRoom == nullptr || room->m_pLayers == nullptr || templateRoom->m_pLayers == nullptr)
        return;
    // Must come first: the copies reuse the template's ids, which would otherwise meet entries
    // left in the lookups from an earlier build.
    CleanRoomLayers(room);
    room->ClearEffectLayers();
    for (const CLayer* from = templateRoom->m_pLayers->m_Layers.m_pFirst; from != nullptr; from = from->m_pNext) {
        CLayer* layer = GetNewLayer();
        layer->m_id = from->m_id;
        layer->m_depth = from->m_depth;
        layer->m_xoffset = from->m_xoffset;
        layer->m_yoffset = from->m_yoffset;
        layer->m_hspeed = from->m_hspeed;
        layer->m_vspeed = from->m_vspeed;
        layer->m_visible = from->m_visible;
        layer->m_dynamic = from->m_dynamic;
        layer->SetBeginScript(&from->m_beginScript);
        layer->SetEndScript(&from->m_endScript);
        layer->m_effectEnabled = from->m_effectEnabled;
        layer->m_effectToBeEnabled = from->m_effectToBeEnabled;
        layer->SetEffect(&from->m_effect);
        layer->m_shaderID = from->m_shaderID;
        // The room keeps a list of its effect layers by id. It was emptied before this loop, so a
        // rebuild does not list a layer twice.
        if (Layer_IsEffect(&layer->m_effect))
            room->AddEffectLayer(layer->m_id);
        // The live layer gets an EffectParams object of its own instead of pointing at the
        // template's.
        if (from->m_pEffectInfo != nullptr) {
            layer->m_pEffectInfo = new EffectParams();
            EffectParams_Copy(layer->m_pEffectInfo, from->m_pEffectInfo);
        }
        // Layer scripts run with a hidden instance as self, so it has to exist as soon as one
        // layer has a script.
        if (layer->HasBeginScript() || layer->HasEndScript())
            EnsureScriptInstance();
        // A name inside the game file stays there for good and can be shared by pointer. Other
        // names go through SetName.
        if (from->m_pName == nullptr || Layer_IsGameData(from->m_pName))
            layer->m_pName = from->m_pName;
        else
            layer->SetName(from->m_pName);
        for (const CLayerElementBase* e = from->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            CLayerElementBase* copy = CopyElement(e);
            if (copy == nullptr)
                continue;
            // CopyElement does not set the id. Keeping the template's means that an element has
            // the same id in both rooms.
            copy->m_id = e->m_id;
            AddElementToLayer(room, layer, copy, false);
        }
        // Appending in the template's order keeps the order without sorting by depth again. The
        // list and the lookup are separate, so a layer missing from either one would be found by
        // walking but not by id, or the reverse.
        room->m_pLayers->m_Layers.InsertLast(layer);
        room->m_pLayers->m_LayerLookup.Insert(layer->m_id, layer);
    }
}

// Connects the copied layers with the running room in three steps: link the elements, place the
// instances that are still on no layer, then reorder the deactivated ones. Nothing happens unless
// Runner_IsNewerGame holds.
void CLayerManager::RoomStart(CRoom* room)
{
    if (room == nullptr || room->m_pLayers == nullptr || !Runner_IsNewerGame())
        return;
    for (CLayer* layer = room->m_pLayers->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
            // Linking an instance element may return another element of the same layer to its pool.
            CLayerElementBase* next = e->m_pNext;
            LinkElementToRoom(room, layer, e);
            e = next;
        }
    // Runs after the linking above, so that just the instances still without INSTANCE_ON_LAYER get
    // a layer by id or depth.
    for (CInstance* i = room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        PlaceUnlayered(room, i);
    // Deactivated instances sit in a list of their own and need a layer too.
    for (CInstance* i = room->m_pDeactiveHead; i != nullptr; i = i->m_pRoomNext)
        PlaceUnlayered(room, i);
    // Comes last because the placing above may have added both layers and instances.
    for (CLayer* layer = room->m_pLayers->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        layer->MoveDeactivatedToEnd();
}

// Called for an instance whose depth may have changed. It either moves the instance's layer along
// with it or takes the instance off and adds it again. Instances that are on no layer are ignored.
void CLayerManager::UpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || (instance->m_instanceFlags & INSTANCE_ON_LAYER) == 0)
        return;
    CLayer* layer = GetLayerFromID(room, instance->m_layer);
    if (layer == nullptr)
        return;
    // Compared after truncation, so an instance at 100.9 still belongs on a layer at depth 100 and
    // nothing moves.
    const auto depth = static_cast<int32_t>(std::trunc(instance->m_depth));
    if (depth == layer->m_depth)
        return;
    const float difference = instance->m_depth - static_cast<float>(layer->m_depth);
    // A dynamic layer that holds just this instance can change its own depth, which saves leaving
    // one layer and making another. The limit is exclusive: from layer depth 100, an instance at
    // 110.5 is 10.5 away and the layer moves to 110, while one at 120 is exactly 20 away and is
    // layered anew below.
    if (20.0 > std::fabs(static_cast<double>(difference)) && layer->m_dynamic && layer->m_elements.m_Count == 1) {
        const CLayerElementBase* only = layer->m_elements.m_pFirst;
        if (only->m_type == LAYER_ELEMENT_INSTANCE &&
            static_cast<const CLayerInstanceElement*>(only)->m_pInstance == instance)
            ChangeLayerDepth(room, layer, depth, true);
        return;
    }
    RemoveInstanceFromLayer(room, layer, instance);
    // Without this the instance would still name the layer it has just left.
    instance->m_layer = -1;
    AddInstance(room, instance);
}

// Stops the elements but leaves them on their layers; handing them back is the work of
// CleanRoomLayers.
void CLayerManager::RoomEnd(CRoom* room)
{
    if (room != nullptr && room->m_pLayers != nullptr)
        for (CLayer* layer = room->m_pLayers->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
            for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
                StopElement(room, e);
    // Outside the test above, so the hidden script instance goes even when the room is null or has
    // no layers.
    DiscardScriptInstance();
}

// Empties the room of layers and elements and resets what was used to find them. Calling it on a
// room that is already empty does no harm beyond clearing the lookups again.
void CLayerManager::CleanRoomLayers(CRoom* room)
{
    if (room == nullptr || room->m_pLayers == nullptr)
        return;
    CRoomLayers& layers = *room->m_pLayers;
    // Both loops take the head again on each pass instead of following a next link, because an
    // element or layer that has been handed back must not be read any more. They end because each
    // pass removes the head.
    while (CLayer* layer = layers.m_Layers.m_pFirst) {
        while (CLayerElementBase* e = layer->m_elements.m_pFirst)
            RemoveElementFromLayer(room, layer, e, false);
        // Unlinked before it is freed, or the room's list would still lead to it.
        layers.m_Layers.Remove(layer);
        FreeLayer(layer);
    }
    // The lookups are started again at their present capacity, so no id still leads to a freed
    // layer or element. The cached element pointer below has to go for the same reason.
    layers.m_LayerLookup.Init(layers.m_LayerLookup.Capacity());
    layers.m_LayerElementLookup.Init(layers.m_LayerElementLookup.Capacity());
    layers.m_InstanceElementLookup.Init(layers.m_InstanceElementLookup.Capacity());
    layers.m_pCachedLayerElement = nullptr;
}

// ---- element data ----

void CLayerTilemapElement::Resize(CLayerTilemapElement* element, int32_t width, int32_t height)
{
    // An unchanged size keeps the present cells, including cells that are still used inside the
    // game file.
    if (element == nullptr || (width == element->m_mapWidth && height == element->m_mapHeight))
        return;
    // A map never shrinks below one cell: a request for 0 x 5 becomes 1 x 5.
    const int32_t w = std::max(1, width);
    const int32_t h = std::max(1, height);
    auto* cells = static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, true));
    // Rows are copied one at a time because a new width moves the start of each row. From 4 x 3 to
    // 6 x 2, two rows of four cells are kept: row 1 is read from cell 4 and written at cell 6, and
    // the third row is dropped.
    if (element->m_pTiles != nullptr) {
        const int32_t rows = std::min(h, element->m_mapHeight);
        const int32_t columns = std::min(w, element->m_mapWidth);
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(cells + static_cast<size_t>(r) * static_cast<size_t>(w),
                        element->m_pTiles + static_cast<size_t>(r) * static_cast<size_t>(element->m_mapWidth),
                        static_cast<size_t>(std::max(columns, 0)) * 4);
        // Cells inside the game file were never allocated on their own and must not be freed. The
        // old block is released after the copy, which still reads from it.
        if (!Layer_IsGameData(element->m_pTiles))
            MemoryManager::Free(element->m_pTiles);
    }
    element->m_pTiles = cells;
    element->m_mapWidth = w;
    element->m_mapHeight = h;
}

void CLayerSpriteElement::SetImageIndex(CLayerSpriteElement* element, float index)
{
    // Sprites with a frames track come with the sequences; every sprite takes the index as it is.
    element->m_imageIndex = index;
}

// ---- saved room records ----

namespace {
// A layer script as its saved index: a script index, or -1 for none (a method is not kept).
int32_t SavedScriptIndex(const RValue& v)
{
    const uint32_t kind = RValue_Kind(v);
    if (kind == KIND_INT32)
        return v.v32;
    if (kind == KIND_INT64)
        return static_cast<int32_t>(v.v64);
    // The condition covers the whole test before the question mark. 12.9 is saved as 12; a NaN or
    // infinity becomes -1, since converting it to an integer is undefined. Kinds not handled above
    // also give -1.
    return (kind == KIND_NUMBER || kind == KIND_BOOL) && std::isfinite(v.val) ? static_cast<int32_t>(v.val) : -1;
}

// The fields that a saved layer header and a saved tilemap hold as the running layer and tilemap
// do, each pair listed once for saving and restoring alike. The rest (names, scripts, the effect,
// the cells) changes form on the way and is handled beside each walk.
template <typename Walk> void SameLayerFields(Walk&& w)
{
    // The saved member comes first in each pair, and the walker passed in decides the direction.
    // Both members must have the same type, because T is deduced from the two pointers and a
    // mismatch does not compile.
    w(&LayerSavedHeader::id, &CLayer::m_id);
    w(&LayerSavedHeader::depth, &CLayer::m_depth);
    w(&LayerSavedHeader::xOffset, &CLayer::m_xoffset);
    w(&LayerSavedHeader::yOffset, &CLayer::m_yoffset);
    w(&LayerSavedHeader::hSpeed, &CLayer::m_hspeed);
    w(&LayerSavedHeader::vSpeed, &CLayer::m_vspeed);
    w(&LayerSavedHeader::visible, &CLayer::m_visible);
    w(&LayerSavedHeader::dynamic, &CLayer::m_dynamic);
    w(&LayerSavedHeader::shader, &CLayer::m_shaderID);
}

// Width and height are left out on purpose: SavedTilemap writes them as 0 when there are no cells,
// so they are not a plain copy.
template <typename Walk> void SameTilemapFields(Walk&& w)
{
    using Saved = LayerSavedState::Tilemap;
    w(&Saved::tileSet, &CLayerTilemapElement::m_backgroundIndex);
    w(&Saved::x, &CLayerTilemapElement::m_x);
    w(&Saved::y, &CLayerTilemapElement::m_y);
    w(&Saved::frame, &CLayerTilemapElement::m_animationFrame);
    w(&Saved::mask, &CLayerTilemapElement::m_tiles_mask);
}

// Copies each listed pair from the running record into the saved one.
template <typename Saved, typename Live> struct ToSaved {
    // Held by reference, so both records have to outlive the walk; the callers pass a temporary
    // walker that ends with the call.
    Saved& saved;
    const Live& live;
    // Owner is deduced separately from Live because a pointer to an inherited member has the type
    // of the base class that declares it.
    template <typename T, typename Owner> void operator()(T Saved::*to, T Owner::*from) const
    {
        saved.*to = live.*from;
    }
};

// Copies each listed pair from the saved record into the running one.
template <typename Saved, typename Live> struct ToLive {
    const Saved& saved;
    Live& live;
    // Takes the pair in the same order as ToSaved, saved member first, and assigns the other way.
    template <typename T, typename Owner> void operator()(T Saved::*from, T Owner::*to) const
    {
        live.*to = saved.*from;
    }
};

// The layer's effect is not saved: its slot holds -1.
LayerSavedHeader SavedHeader(const CLayer* layer)
{
    LayerSavedHeader h;
    SameLayerFields(ToSaved<LayerSavedHeader, CLayer>{h, *layer});
    h.name = layer->m_pName != nullptr ? layer->m_pName : "";
    h.beginScript = SavedScriptIndex(layer->m_beginScript);
    h.endScript = SavedScriptIndex(layer->m_endScript);
    h.effect = -1;
    return h;
}

// A tilemap without cells is saved as 0 x 0, so that the record's cell count is true.
LayerSavedState::Tilemap SavedTilemap(const CLayerTilemapElement* t)
{
    LayerSavedState::Tilemap saved;
    SameTilemapFields(ToSaved<LayerSavedState::Tilemap, CLayerTilemapElement>{saved, *t});
    saved.name = t->m_pName != nullptr ? t->m_pName : "";
    if (t->m_pTiles != nullptr) {
        saved.width = t->m_mapWidth;
        saved.height = t->m_mapHeight;
        // The count is worked out in 64 bits before it is added to the pointer. A map without
        // cells skips this and keeps the 0 x 0 default.
        saved.cells.assign(t->m_pTiles, t->m_pTiles + int64_t{t->m_mapWidth} * t->m_mapHeight);
    }
    return saved;
}
} // namespace

// Writes the header and then four groups, each a count followed by its records: backgrounds,
// tilemaps, sprites, tiles. LayerSavedState_Parse reads them in exactly this order, so a change
// here needs the same change there. Other element kinds are not written.
void CLayerManager::WriteLayerState(const CLayer* layer, IBuffer* buffer)
{
    auto s32 = [buffer](int32_t v) { buffer->WriteNumber(BUFFER_S32, v); };
    RoomSaved_Write(buffer, SavedHeader(layer));
    // Must apply the same test as the loops below, or the reader would take the wrong number of
    // records. With three background elements of which one has no CBackGM, the count is 2 and two
    // records follow.
    auto count = [layer](int32_t kind) {
        int32_t n = 0;
        for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            n += e->m_type == kind && (kind != LAYER_ELEMENT_BACKGROUND ||
                                       static_cast<const CLayerBackgroundElement*>(e)->m_pBackground != nullptr);
        return n;
    };
    s32(count(LAYER_ELEMENT_BACKGROUND));
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        // Null both for other kinds and for a background element without data, so a single test
        // skips the two cases that were not counted.
        const CBackGM* b = e->m_type == LAYER_ELEMENT_BACKGROUND
                               ? static_cast<const CLayerBackgroundElement*>(e)->m_pBackground
                               : nullptr;
        if (b == nullptr)
            continue;
        RoomSaved_Write(buffer, *b);
    }
    s32(count(LAYER_ELEMENT_TILEMAP));
    // Each kind gets its own walk over the list, so the order within a kind is kept, but the order
    // between kinds is not part of the record.
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_type != LAYER_ELEMENT_TILEMAP)
            continue;
        RoomSaved_Write(buffer, SavedTilemap(static_cast<const CLayerTilemapElement*>(e)));
    }
    s32(count(LAYER_ELEMENT_SPRITE));
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_type != LAYER_ELEMENT_SPRITE)
            continue;
        RoomSaved_Write(buffer, *static_cast<const CLayerSpriteElement*>(e));
    }
    s32(count(LAYER_ELEMENT_TILE));
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_type != LAYER_ELEMENT_TILE)
            continue;
        RoomSaved_Write(buffer, *static_cast<const CLayerTileElement*>(e));
    }
}

// Fills the state without touching a room, so the caller learns whether the record is damaged
// before ReadLayerState builds anything from it.
bool LayerSavedState_Parse(SaveReader& r, LayerSavedState* state)
{
    RoomSaved_Read(r, state->header);
    int32_t n = 0;
    // Each count is accepted before the matching vector is resized, so a refused count does not
    // decide how much memory is requested.
    if (!r.Count(&n, 13 * 4, "background element count"))
        return false;
    state->backgrounds.resize(static_cast<size_t>(n));
    for (CBackGM& b : state->backgrounds)
        RoomSaved_Read(r, b);
    if (!r.Count(&n, 4 + 1 + 6 * 4, "tilemap element count"))
        return false;
    state->tilemaps.resize(static_cast<size_t>(n));
    for (LayerSavedState::Tilemap& t : state->tilemaps) {
        RoomSaved_Read(r, t);
        // A tilemap brings a name and cells of varying length, so reading stops at the first one
        // that fails. The other kinds rely on the next Count or on the final Ok.
        if (!r.Ok())
            return false;
    }
    if (!r.Count(&n, 10 * 4, "sprite element count"))
        return false;
    state->sprites.resize(static_cast<size_t>(n));
    for (CLayerSpriteElement& s : state->sprites)
        RoomSaved_Read(r, s);
    if (!r.Count(&n, 13 * 4, "tile element count"))
        return false;
    state->tiles.resize(static_cast<size_t>(n));
    for (CLayerTileElement& t : state->tiles)
        RoomSaved_Read(r, t);
    return r.Ok();
}

// Builds a running layer from a parsed record, the counterpart of WriteLayerState. The state is
// just read: whatever has to last is copied or interned, so the caller may discard it afterwards.
void CLayerManager::ReadLayerState(CRoom* room, const LayerSavedState& state)
{
    if (room == nullptr || room->m_pLayers == nullptr)
        return;
    if (!PoolsReady())
        InitPools();
    const LayerSavedHeader& header = state.header;
    CLayer* layer = GetNewLayer();
    SameLayerFields(ToLive<LayerSavedHeader, CLayer>{header, *layer});
    layer->SetName(header.name.c_str());
    // One RValue serves for all three calls. The script indexes go in as numbers, and -1 stands
    // for no script.
    RValue value{};
    value.kind = KIND_NUMBER;
    value.val = header.beginScript;
    layer->SetBeginScript(&value);
    value.val = header.endScript;
    layer->SetEndScript(&value);
    value.kind = KIND_INT32;
    // Clears the bits left from the number before the 32-bit value is written.
    value.v64 = 0;
    value.v32 = header.effect;
    layer->SetEffect(&value);
    if (layer->HasBeginScript() || layer->HasEndScript())
        EnsureScriptInstance();
    // The id and depth are already set at this point, and the elements below are added to a layer
    // that the room knows.
    InsertLayer(room, layer);
    // True just when the record is restored into the room that is running now.
    const bool current = room == Run_CurrentRoom;
    for (const CBackGM& b : state.backgrounds) {
        auto* e = GetNewBackgroundElement();
        e->m_pBackground = new CBackGM(b);
        AddNewElement(room, layer, e, current);
    }
    for (const LayerSavedState::Tilemap& t : state.tilemaps) {
        auto* e = GetNewTilemapElement();
        SameTilemapFields(ToLive<LayerSavedState::Tilemap, CLayerTilemapElement>{t, *e});
        // t.name ends with the state, so the element needs text that lives for the run.
        e->m_pName = Layer_InternName(t.name.c_str());
        e->m_mapWidth = t.width;
        e->m_mapHeight = t.height;
        // A map saved as 0 x 0 gets null here, which is how it was before saving.
        e->m_pTiles = CopyCells(t.cells.data(), t.width, t.height);
        AddNewElement(room, layer, e, current);
    }
    for (const CLayerSpriteElement& s : state.sprites) {
        auto* e = GetNewSpriteElement();
        // Copies through RoomSaved_Copy instead of by plain assignment, so the new element's base
        // part needs no rescue as it does for tiles below.
        RoomSaved_Copy(s, *e);
        AddNewElement(room, layer, e, current);
    }
    for (const CLayerTileElement& t : state.tiles) {
        auto* e = GetNewTileElement();
        // The parsed tile was never on a layer, so its base part must not replace that of the new
        // element.
        CLayerElementBase head = *e;
        *e = t;
        static_cast<CLayerElementBase&>(*e) = head;
        AddNewElement(room, layer, e, false);
    }
}
