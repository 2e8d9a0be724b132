// Tilemap elements and tile cells from script: the layer_tilemap_*, tilemap_* and tile_* built-ins.
// A cell holds the tile index in bits 0-18 and the mirror, flip and rotate flags in bits 28-30.

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Texture_UVs.h"
#include "Files/Graphics/Graphics_InstanceDepth.h"
#include "Files/Graphics/Graphics_TilemapDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
// Gives script access to tilemap elements, to the cells in them and to single cell values held as
// plain numbers. The tilemap calls resolve an element id with ArgTilemap, often through
// TilemapArgument, and then read or write a field, a cell or the whole array. Pixel calls first go
// through CellAtPixel, which turns a room position into a column and row. The tile_* calls touch
// no map: they take a cell value, change or test its bits and return a number, which script can
// then store with tilemap_set. Drawing uses the same cells and picks its depth in DrawDepth.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
// The exact complement of the index mask, so bits 19 to 31. It is wider than the three named
// flags: bits 19 to 27 and bit 31 also survive when only the index is replaced.
constexpr uint32_t kTileFlagsMask = 0xFFF80000;
// The flags combine freely with an index: tile 5 mirrored and rotated is 0x10000000 + 0x40000000 +
// 5 = 0x50000005.
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;

// The instance parameters have no names here, so a built-in that needs the calling instance, such
// as draw_tile, has to spell out its signature. argc and args may go unused, as in
// tilemap_get_global_mask.
#define TILE_BUILTIN(name)                                                                                             \
    void name(RValue* result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// Returns the string by value; the caller's temporary keeps the text alive for the length of the
// call it is passed to.
std::string CountMessage(const char* name)
{
    return std::string(name) + "() - wrong number of arguments";
}

bool CheckCount(int32_t argc, int32_t n, const char* name)
{
    return Layer_CheckCount(argc, n, CountMessage(name).c_str());
}

// The tilemap of an element id in the target room; with onLayer its layer must be set too.
CLayerTilemapElement* ArgTilemap(const RValue* args, int32_t index, bool onLayer)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, index));
    // onLayer matters to callers that go on to read the layer, such as CellAtPixel with its
    // offsets; without the test they would follow a null m_pLayer.
    if (e == nullptr || e->m_type != LAYER_ELEMENT_TILEMAP || (onLayer && e->m_pLayer == nullptr))
        return nullptr;
    return static_cast<CLayerTilemapElement*>(e);
}

// A bit counts only if both the map's mask and the global mask have it: 0x7FF with 0xFFFFFFFF
// gives 0x7FF. The result serves the tile index check only; the cells themselves are stored
// unmasked.
uint32_t EffectiveMask(const CLayerTilemapElement* map)
{
    return map->m_tiles_mask & CLayerManager::GetGlobalTileMask();
}

// Goes through uint32_t so that a value with bit 31 set stays positive: 0x80000000 reads as
// 2147483648. That also keeps it distinct from the -1 used for failure.
void SetUnsigned(RValue* result, uint32_t value)
{
    Layer_SetNumber(result, static_cast<double>(value));
}

// The cell under a room position; false (result left at its default) when outside the map or on
// an error already reported.
bool CellAtPixel(const char* name, const RValue* args, int32_t xArg, CLayerTilemapElement** outMap, int32_t* cx,
                 int32_t* cy, bool clamp)
{
    CLayerTilemapElement* map = ArgTilemap(args, 0, true);
    if (map == nullptr) {
        DebugConsole.Output("%s() - couldn't find specified tilemap\n", name);
        return false;
    }
    // The name decides nothing but the line break at the end of the two error texts.
    const bool setter = std::strcmp(name, "tilemap_set_at_pixel") == 0;
    if (map->m_pTiles == nullptr) {
        KKError("%s() - tilemap element corrupted%s", name, setter ? "\n" : "");
        return false;
    }
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    if (set == nullptr) {
        KKError("%s() - could not find tileset for this map%s", name, setter ? "\n" : "");
        return false;
    }
    const float x = KKGetFloat(args, xArg);
    const float y = KKGetFloat(args, xArg + 1);
    // The map's origin in the room is its own position plus the layer's offset, so a shifted layer
    // moves the cells found under a fixed room position.
    const float ox = map->m_x + map->m_pLayer->m_xoffset;
    const float oy = map->m_y + map->m_pLayer->m_yoffset;
    // Multiplied in 64 bits, because tile size times map size can exceed the int32_t range before
    // it is turned into a float.
    const auto extentX = static_cast<float>(int64_t{static_cast<int32_t>(set->m_tileWidth)} * map->m_mapWidth);
    const auto extentY = static_cast<float>(int64_t{static_cast<int32_t>(set->m_tileHeight)} * map->m_mapHeight);
    const float px = x - ox;
    const float py = y - oy;
    // The far edges are exclusive. A map of 100 columns of 32 pixels covers 0 up to but not
    // including 3200, so a position of exactly 3200 is outside.
    if (px < 0.0f || px >= extentX || py < 0.0f || py >= extentY)
        return false;
    // A tile set without a tile size has no cells to find.
    if (static_cast<int32_t>(set->m_tileWidth) <= 0 || static_cast<int32_t>(set->m_tileHeight) <= 0)
        return false;
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so such values
    // become INT32_MIN. In the normal case, 70 pixels into a map with 32-pixel tiles is 0.03125 *
    // 70 = 2.1875, hence cell 2.
    auto toCell = [](float v) {
        const float f = std::floor(v);
        return std::isnan(f) || f < -2147483648.0f || f >= 2147483648.0f ? INT32_MIN : static_cast<int32_t>(f);
    };
    *cx = toCell((1.0f / static_cast<float>(static_cast<int32_t>(set->m_tileWidth))) * px);
    *cy = toCell((1.0f / static_cast<float>(static_cast<int32_t>(set->m_tileHeight))) * py);
    // Multiplying by a rounded reciprocal may land on the cell just past the last one. Callers
    // that index the tile array pass true for this reason; those that only report the column or
    // row pass false.
    if (clamp) {
        *cx = *cx < 0 ? 0 : (*cx > map->m_mapWidth - 1 ? map->m_mapWidth - 1 : *cx);
        *cy = *cy < 0 ? 0 : (*cy > map->m_mapHeight - 1 ? map->m_mapHeight - 1 : *cy);
    }
    *outMap = map;
    // The three outputs are written only on the way to this return, so after false the caller's
    // variables still hold their initial values.
    return true;
}

// Row by row layout: column 3 of row 2 in a map 10 wide is cell 2 * 10 + 3 = 23. There is no range
// check, so callers must have tested or clamped both coordinates and made sure that m_pTiles is
// set. The reference lets the same helper serve reads and writes.
uint32_t& Cell(CLayerTilemapElement* map, int32_t cx, int32_t cy)
{
    return map->m_pTiles[static_cast<size_t>(cy) * static_cast<size_t>(map->m_mapWidth) + static_cast<size_t>(cx)];
}

TILE_BUILTIN(F_LayerTilemapCreate)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 6, "layer_tilemap_create"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = room != nullptr ? Layer_FromArgument(room, args, 0) : nullptr;
    if (layer == nullptr) {
        KKErrorText("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // Mind the script's argument order: layer, x, y, tile set, width, height.
    const int32_t tileSet = KKGetInt32(args, 3);
    const float x = KKGetFloat(args, 1);
    const float y = KKGetFloat(args, 2);
    const int32_t width = KKGetInt32(args, 4);
    const int32_t height = KKGetInt32(args, 5);
    CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
    map->m_backgroundIndex = tileSet;
    map->m_x = x;
    map->m_y = y;
    // Negative sizes make an empty (corrupted) map rather than a huge request.
    map->m_mapWidth = width;
    map->m_mapHeight = height;
    // Four bytes per cell, multiplied in 64 bits: 10 by 5 cells take 200 bytes. When either size
    // is zero or negative nothing is allocated, and the cell functions test m_pTiles before they
    // use it.
    if (width > 0 && height > 0)
        map->m_pTiles = static_cast<uint32_t*>(MemoryManager::Alloc(
            static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4, __FILE__, __LINE__, true));
    // Added only after position, sizes and tiles are in place, so the layer does not receive a
    // half-built map.
    Layer_SetNumber(result, CLayerManager::AddNewElement(room, layer, map, room == Run_CurrentRoom));
}

TILE_BUILTIN(F_LayerTilemapDestroy)
{
    Layer_SetNumber(result, -1.0);
    if (CheckCount(argc, 1, "layer_tilemap_destroy"))
        CLayerManager::RemoveElement(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0), true, false);
}

TILE_BUILTIN(F_LayerTilemapExists)
{
    Layer_SetNumber(result, 0.0);
    if (!CheckCount(argc, 2, "layer_tilemap_exists"))
        return;
    CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    // Only a missing layer is logged. An unknown id or another kind of element on a valid layer
    // quietly gives 0.
    if (layer == nullptr) {
        DebugConsole.Output("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const CLayerElementBase* e = layer->GetElementFromID(KKGetInt32(args, 1));
    if (e != nullptr && e->m_type == LAYER_ELEMENT_TILEMAP)
        Layer_SetNumber(result, 1.0);
}

TILE_BUILTIN(F_LayerTilemapGetID)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, "layer_tilemap_get_id"))
        return;
    CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr) {
        DebugConsole.Output("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    if (layer->m_pName == nullptr)
        return;
    // The tilemap is found by the layer's own name, so only an element that shares its name with
    // the layer can be returned. A layer without a name leaves -1.
    const CLayerElementBase* e = layer->GetElementFromName(layer->m_pName);
    if (e == nullptr)
        return;
    // The three failures differ: no element of that name is silent, while an element of another
    // kind and an unknown layer are logged.
    if (e->m_type == LAYER_ELEMENT_TILEMAP)
        Layer_SetNumber(result, e->m_id);
    else
        DebugConsole.Output("layer_tilemap_get_id() - specified tilemap not found\n");
}

// result becomes -1; then, once argc is n, the tilemap of argument 0 (no layer needed): null after
// the count error or, where one is given, the missing message.
CLayerTilemapElement* TilemapArgument(RValue* result, int32_t argc, const RValue* args, int32_t n, const char* name,
                                      const char* missing)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, n, name))
        return nullptr;
    CLayerTilemapElement* map = ArgTilemap(args, 0, false);
    // A null message makes an unknown id silent; script then just sees the -1 set above.
    if (map == nullptr && missing != nullptr)
        DebugConsole.Output("%s", missing);
    return map;
}

// Field setters and getters of a tilemap found by id.
template <typename Apply>
void TilemapSetter(RValue* result, int32_t argc, RValue* args, int32_t required, const char* name, const char* missing,
                   Apply apply)
{
    // apply does not receive the result, so setters return -1 on success too.
    if (CLayerTilemapElement* map = TilemapArgument(result, argc, args, required, name, missing))
        apply(map, args);
}

// The count is fixed at 1, and read gets the result so that it can replace the -1 with the value.
template <typename Read>
void TilemapGetter(RValue* result, int32_t argc, RValue* args, const char* name, const char* missing, Read read)
{
    if (CLayerTilemapElement* map = TilemapArgument(result, argc, args, 1, name, missing))
        read(result, map);
}

// tilemap_<name> stores argument 1, read by Get, in a field of the tilemap.
#define TILEMAP_FIELD_SETTER(Function, name, field, Get, missing)                                                      \
    TILE_BUILTIN(Function)                                                                                             \
    {                                                                                                                  \
        TilemapSetter(result, argc, args, 2, name, missing,                                                            \
                      [](CLayerTilemapElement* m, RValue* a) { m->field = Get(a, 1); });                               \
    }
// Get chooses the conversion that suits the field: integer, float or unsigned. Changing the tile
// set touches the index alone; cells already in the map stay as they are and are not checked
// against the new set.
TILEMAP_FIELD_SETTER(F_TilemapTileset, "tilemap_tileset", m_backgroundIndex, KKGetInt32, nullptr)
TILEMAP_FIELD_SETTER(F_TilemapX, "tilemap_x", m_x, KKGetFloat, nullptr)
TILEMAP_FIELD_SETTER(F_TilemapY, "tilemap_y", m_y, KKGetFloat, nullptr)
TILEMAP_FIELD_SETTER(F_TilemapSetMask, "tilemap_set_mask", m_tiles_mask, KKGetUint32,
                     "tilemap_set_mask() - couldn't find specified tilemap\n")
#undef TILEMAP_FIELD_SETTER

TILE_BUILTIN(F_TilemapSetWidth)
{
    // Resize takes both sizes, so the one that does not change is passed back from the map.
    TilemapSetter(result, argc, args, 2, "tilemap_set_width", nullptr, [](CLayerTilemapElement* m, RValue* a) {
        CLayerTilemapElement::Resize(m, KKGetInt32(a, 1), m->m_mapHeight);
    });
}
TILE_BUILTIN(F_TilemapSetHeight)
{
    TilemapSetter(result, argc, args, 2, "tilemap_set_height", nullptr, [](CLayerTilemapElement* m, RValue* a) {
        CLayerTilemapElement::Resize(m, m->m_mapWidth, KKGetInt32(a, 1));
    });
}
TILE_BUILTIN(F_TilemapGetMask)
{
    // Returns the map's own mask, without the global one that EffectiveMask would add.
    TilemapGetter(result, argc, args, "tilemap_get_mask", "tilemap_get_mask() - couldn't find specified tilemap\n",
                  [](RValue* r, CLayerTilemapElement* m) { SetUnsigned(r, m->m_tiles_mask); });
}

// tilemap_get_<name> reads a number field of the tilemap.
#define TILEMAP_NUMBER_GETTER(Function, name, field, missing)                                                          \
    TILE_BUILTIN(Function)                                                                                             \
    {                                                                                                                  \
        TilemapGetter(result, argc, args, name, missing,                                                               \
                      [](RValue* r, CLayerTilemapElement* m) { Layer_SetNumber(r, m->field); });                       \
    }
// Each of these reads straight from the element, so none needs the tile set to exist. Those with a
// null message leave an unknown id unreported.
TILEMAP_NUMBER_GETTER(F_TilemapGetTileset, "tilemap_get_tileset", m_backgroundIndex, nullptr)
TILEMAP_NUMBER_GETTER(F_TilemapGetWidth, "tilemap_get_width", m_mapWidth, nullptr)
TILEMAP_NUMBER_GETTER(F_TilemapGetHeight, "tilemap_get_height", m_mapHeight, nullptr)
TILEMAP_NUMBER_GETTER(F_TilemapGetX, "tilemap_get_x", m_x, nullptr)
TILEMAP_NUMBER_GETTER(F_TilemapGetY, "tilemap_get_y", m_y, nullptr)
TILEMAP_NUMBER_GETTER(F_TilemapGetFrame, "tilemap_get_frame", m_animationFrame,
                      "tilemap_get_frame() - couldn't find specified tilemap\n")
#undef TILEMAP_NUMBER_GETTER

template <bool Width> void TileSize(RValue* result, int32_t argc, RValue* args)
{
    // One body serves both directions; the template argument picks the name for the messages and
    // the field to return.
    const char* name = Width ? "tilemap_get_tile_width" : "tilemap_get_tile_height";
    const CLayerTilemapElement* map = TilemapArgument(result, argc, args, 1, name, nullptr);
    if (map == nullptr)
        return;
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    // Unlike an unknown tilemap, which is silent here, a map whose tile set cannot be found is
    // reported as an error. The result stays -1 in both cases.
    if (set == nullptr) {
        KKError("%s() - could not find tileset for this map", name);
        return;
    }
    Layer_SetNumber(result, Width ? static_cast<int32_t>(set->m_tileWidth) : static_cast<int32_t>(set->m_tileHeight));
}
TILE_BUILTIN(F_TilemapGetTileWidth)
{
    TileSize<true>(result, argc, args);
}
TILE_BUILTIN(F_TilemapGetTileHeight)
{
    TileSize<false>(result, argc, args);
}

TILE_BUILTIN(F_TilemapSetGlobalMask)
{
    Layer_SetNumber(result, -1.0);
    // The global mask joins every map's own mask, so it affects the index check of later
    // tilemap_set calls on all maps without changing a stored cell.
    if (CheckCount(argc, 1, "tilemap_set_global_mask"))
        CLayerManager::SetGlobalTileMask(KKGetUint32(args, 0));
}

TILE_BUILTIN(F_TilemapGetGlobalMask)
{
    // Takes no arguments and has nothing to look up, so there is neither a count check nor a
    // default.
    SetUnsigned(result, CLayerManager::GetGlobalTileMask());
}

TILE_BUILTIN(F_TilemapGet)
{
    CLayerTilemapElement* map =
        TilemapArgument(result, argc, args, 3, "tilemap_get", "tilemap_get() - couldn't find specified tilemap\n");
    if (map == nullptr)
        return;
    if (map->m_pTiles == nullptr) {
        KKErrorText("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t cx = KKGetInt32(args, 1);
    const int32_t cy = KKGetInt32(args, 2);
    // A cell outside the map gives -1 without a message. A stored cell cannot be mistaken for it,
    // since SetUnsigned returns nonnegative numbers only.
    if (cx < 0 || cx >= map->m_mapWidth || cy < 0 || cy >= map->m_mapHeight)
        return;
    SetUnsigned(result, Cell(map, cx, cy));
}

TILE_BUILTIN(F_TilemapSet)
{
    // The result is a truth value, not -1, which is why this function does its own lookup rather
    // than calling TilemapArgument.
    Layer_SetBool(result, false);
    if (!Layer_CheckCount(argc, 4, "tilemap_set() - wrong number of arguments\n"))
        return;
    CLayerTilemapElement* map = ArgTilemap(args, 0, false);
    if (map == nullptr) {
        DebugConsole.Output("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (map->m_pTiles == nullptr) {
        DebugConsole.Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t cx = KKGetInt32(args, 2);
    const int32_t cy = KKGetInt32(args, 3);
    if (cx < 0 || cx >= map->m_mapWidth || cy < 0 || cy >= map->m_mapHeight)
        return;
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    const auto cell = static_cast<uint32_t>(KKGetInt32(args, 1));
    // Flags are stripped before the comparison: in a set of 100 tiles with full masks, 0x10000063
    // is index 99 and passes, while 0x10000064 is index 100 and is refused. The 64-bit compare
    // keeps signed and unsigned operands from wrapping. Without a tile set the check is skipped.
    if (set != nullptr &&
        static_cast<int64_t>(cell & EffectiveMask(map) & kTileIndexMask) >= static_cast<int32_t>(set->m_tileCount)) {
        DebugConsole.Output("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The full value is stored, flags and masked-out bits included, so a later change of mask can
    // bring those bits back into play.
    Cell(map, cx, cy) = cell;
    Layer_SetBool(result, true);
}

TILE_BUILTIN(F_TilemapGetAtPixel)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 3, "tilemap_get_at_pixel"))
        return;
    CLayerTilemapElement* map = nullptr;
    int32_t cx = 0, cy = 0;
    // Clamping is on because the coordinates go straight into Cell, which checks nothing.
    if (CellAtPixel("tilemap_get_at_pixel", args, 1, &map, &cx, &cy, true))
        SetUnsigned(result, Cell(map, cx, cy));
}

TILE_BUILTIN(F_TilemapSetAtPixel)
{
    Layer_SetBool(result, false);
    if (!CheckCount(argc, 4, "tilemap_set_at_pixel"))
        return;
    CLayerTilemapElement* map = nullptr;
    int32_t cx = 0, cy = 0;
    // The cell value is argument 1 here, so the position starts at argument 2, one later than in
    // the reading calls.
    if (!CellAtPixel("tilemap_set_at_pixel", args, 2, &map, &cx, &cy, true))
        return;
    const auto cell = static_cast<uint32_t>(KKGetInt32(args, 1));
    // CellAtPixel has already found this tile set and returns false without one, so no second null
    // test is needed.
    const CBackground* set = Background_Data(map->m_backgroundIndex);
    if (static_cast<int64_t>(cell & EffectiveMask(map) & kTileIndexMask) >= static_cast<int32_t>(set->m_tileCount)) {
        DebugConsole.Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    Cell(map, cx, cy) = cell;
    Layer_SetBool(result, true);
}

template <bool Column> void CellAtPixelBuiltin(RValue* result, int32_t argc, RValue* args)
{
    const char* name = Column ? "tilemap_get_cell_x_at_pixel" : "tilemap_get_cell_y_at_pixel";
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 3, name))
        return;
    CLayerTilemapElement* map = nullptr;
    int32_t cx = 0, cy = 0;
    // No clamp: the column or row is reported as computed. A position outside the map leaves -1.
    if (CellAtPixel(name, args, 1, &map, &cx, &cy, false))
        Layer_SetNumber(result, Column ? cx : cy);
}
TILE_BUILTIN(F_TilemapGetCellXAtPixel)
{
    CellAtPixelBuiltin<true>(result, argc, args);
}
TILE_BUILTIN(F_TilemapGetCellYAtPixel)
{
    CellAtPixelBuiltin<false>(result, argc, args);
}

TILE_BUILTIN(F_TilemapClear)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, "tilemap_clear"))
        return;
    CLayerTilemapElement* map = ArgTilemap(args, 0, true);
    if (map == nullptr)
        return;
    if (map->m_pTiles == nullptr) {
        KKErrorText("tilemap_clear() - tilemap element corrupted");
        return;
    }
    // The value goes into each cell whole, flags included, and is not compared with the number of
    // tiles in the set.
    const auto cell = static_cast<uint32_t>(KKGetInt32(args, 1));
    const size_t count = static_cast<size_t>(map->m_mapWidth) * static_cast<size_t>(map->m_mapHeight);
    for (size_t i = 0; i < count; ++i)
        map->m_pTiles[i] = cell;
}

// The depth draw_tilemap and draw_tile draw at: the forced depth, else the caller's depth.
float DrawDepth(const CInstance* self)
{
    // A forced depth wins over the instance and is returned as it is; only the depth taken from
    // the instance goes through GR_ClampDepth.
    if (CLayerManager::IsDepthForced())
        return CLayerManager::GetForcedDepth();
    return GR_ClampDepth(static_cast<float>(GetInstanceDepth(self)));
}

void F_DrawTilemap(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    CLayerTilemapElement* map =
        TilemapArgument(result, argc, args, 3, "draw_tilemap", "draw_tilemap() - couldn't find specified tilemap\n");
    if (map == nullptr)
        return;
    if (map->m_pTiles == nullptr) {
        KKErrorText("draw_tilemap() - tilemap element corrupted");
        return;
    }
    const float x = KKGetFloat(args, 1);
    const float y = KKGetFloat(args, 2);
    // The map is drawn at the position given by the caller; the map's own m_x and m_y are not read
    // here.
    Draw_Tilemap(GR_GetViewAreaBounds(), nullptr, map, x, y, DrawDepth(self));
}

void F_DrawTile(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 5, "draw_tile"))
        return;
    // Argument 0 is the index of a tile set, not an element id: a single tile can be drawn without
    // any tilemap.
    const CBackground* set = Background_Data(KKGetInt32(args, 0));
    if (set == nullptr) {
        DebugConsole.Output("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const auto cell = static_cast<uint32_t>(KKGetInt32(args, 1));
    // Only the index bits are tested, and no tilemap mask applies since no map is involved. The
    // flags stay in the cell and go on to Draw_Tile.
    if ((cell & kTileIndexMask) >= set->m_tileCount) {
        DebugConsole.Output("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = KKGetInt32(args, 2);
    const float x = KKGetFloat(args, 3);
    const float y = KKGetFloat(args, 4);
    // Held in a local because Draw_Tile takes the view by pointer.
    const ViewAreaBounds view = GR_GetViewAreaBounds();
    Draw_Tile(&view, set, cell, frame, x, y, DrawDepth(self));
}

// tile_set_* return the computed cell as a signed number, tile_get_* a field of it.
template <uint32_t (*Compute)(uint32_t, const RValue*)>
void TileSet(RValue* result, int32_t argc, RValue* args, int32_t n, const char* name)
{
    Layer_SetNumber(result, -1.0);
    // The cast back to int32_t makes a cell with bit 31 set negative: 0x80000005 is returned as
    // -2147483643. Read again through KKGetInt32 and cast to unsigned, it gives the same bits.
    if (CheckCount(argc, n, name))
        Layer_SetNumber(result, static_cast<int32_t>(Compute(static_cast<uint32_t>(KKGetInt32(args, 0)), args)));
}

// Clears the index and keeps the flags: 0x10000005 becomes 0x10000000, which GetEmpty counts as
// empty.
uint32_t SetEmpty(uint32_t cell, const RValue*)
{
    return cell & kTileFlagsMask;
}
// Swaps the index under unchanged flags: 0x10000005 with a new index of 7 becomes 0x10000007.
uint32_t SetIndex(uint32_t cell, const RValue* args)
{
    return (cell & kTileFlagsMask) | static_cast<uint32_t>(KKGetInt32(args, 1));
}
template <uint32_t Bit> uint32_t SetFlag(uint32_t cell, const RValue* args)
{
    // Script truth is tested as above one half: 1 sets the bit, while 0, 0.5 and NaN clear it. The
    // other bits stay as they were.
    return KKGetFloat(args, 1) > 0.5f ? cell | Bit : cell & ~Bit;
}

TILE_BUILTIN(F_TileSetEmpty)
{
    TileSet<SetEmpty>(result, argc, args, 1, "tile_set_empty");
}
TILE_BUILTIN(F_TileSetIndex)
{
    TileSet<SetIndex>(result, argc, args, 2, "tile_set_index");
}
TILE_BUILTIN(F_TileSetMirror)
{
    // The flag is part of the template argument, so the mirror, flip and rotate calls share
    // SetFlag and differ in one constant. Mirroring 5 gives 0x10000005, and passing 0 afterwards
    // gives 5 again.
    TileSet<SetFlag<kTileMirror>>(result, argc, args, 2, "tile_set_mirror");
}
TILE_BUILTIN(F_TileSetFlip)
{
    TileSet<SetFlag<kTileFlip>>(result, argc, args, 2, "tile_set_flip");
}
TILE_BUILTIN(F_TileSetRotate)
{
    TileSet<SetFlag<kTileRotate>>(result, argc, args, 2, "tile_set_rotate");
}

template <uint32_t (*Read)(uint32_t)> void TileGet(RValue* result, int32_t argc, RValue* args, const char* name)
{
    Layer_SetNumber(result, -1.0);
    // The readers return 0 or more, so -1 can only mean a wrong argument count.
    if (CheckCount(argc, 1, name))
        Layer_SetNumber(result, Read(static_cast<uint32_t>(KKGetInt32(args, 0))));
}
// Index 0 stands for an empty cell whatever the flags say, so 0x10000000 is empty although the
// value is not zero.
uint32_t GetEmpty(uint32_t cell)
{
    return (cell & kTileIndexMask) == 0 ? 1 : 0;
}
uint32_t GetIndex(uint32_t cell)
{
    return cell & kTileIndexMask;
}
// Reduces the bit to 1 or 0, so script does not see the raw flag value such as 268435456 for
// mirror.
template <uint32_t Bit> uint32_t GetFlag(uint32_t cell)
{
    return (cell & Bit) != 0 ? 1 : 0;
}
TILE_BUILTIN(F_TileGetEmpty)
{
    TileGet<GetEmpty>(result, argc, args, "tilemap_tile_get_empty");
}
TILE_BUILTIN(F_TileGetIndex)
{
    TileGet<GetIndex>(result, argc, args, "tilemap_tile_get_index");
}
TILE_BUILTIN(F_TileGetMirror)
{
    TileGet<GetFlag<kTileMirror>>(result, argc, args, "tilemap_tile_get_mirror");
}
TILE_BUILTIN(F_TileGetFlip)
{
    TileGet<GetFlag<kTileFlip>>(result, argc, args, "tilemap_tile_get_flip");
}
TILE_BUILTIN(F_TileGetRotate)
{
    TileGet<GetFlag<kTileRotate>>(result, argc, args, "tilemap_tile_get_rotate");
}
#undef TILE_BUILTIN
} // namespace

// Makes the calls reachable from script by name. A handler from the unnamed namespace has no other
// way out of this file, so a new one has no effect until it gets a line here.
void InitLayerTilemapFunctions()
{
    Function_Add("layer_tilemap_get_id", F_LayerTilemapGetID, 1);
    Function_Add("layer_tilemap_exists", F_LayerTilemapExists, 2);
    Function_Add("layer_tilemap_create", F_LayerTilemapCreate, 6);
    Function_Add("layer_tilemap_destroy", F_LayerTilemapDestroy, 1);
    Function_Add("tilemap_tileset", F_TilemapTileset, 2);
    Function_Add("tilemap_x", F_TilemapX, 2);
    Function_Add("tilemap_y", F_TilemapY, 2);
    Function_Add("tilemap_set", F_TilemapSet, 4);
    Function_Add("tilemap_set_at_pixel", F_TilemapSetAtPixel, 4);
    Function_Add("tilemap_get_tileset", F_TilemapGetTileset, 1);
    Function_Add("tilemap_get_tile_width", F_TilemapGetTileWidth, 1);
    Function_Add("tilemap_get_tile_height", F_TilemapGetTileHeight, 1);
    Function_Add("tilemap_get_width", F_TilemapGetWidth, 1);
    Function_Add("tilemap_get_height", F_TilemapGetHeight, 1);
    Function_Add("tilemap_set_width", F_TilemapSetWidth, 1);
    Function_Add("tilemap_set_height", F_TilemapSetHeight, 1);
    Function_Add("tilemap_get_x", F_TilemapGetX, 1);
    Function_Add("tilemap_get_y", F_TilemapGetY, 1);
    Function_Add("tilemap_get", F_TilemapGet, 3);
    Function_Add("tilemap_get_at_pixel", F_TilemapGetAtPixel, 3);
    Function_Add("tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3);
    Function_Add("tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3);
    Function_Add("tilemap_clear", F_TilemapClear, 2);
    Function_Add("tilemap_set_mask", F_TilemapSetMask, 2);
    Function_Add("tilemap_get_mask", F_TilemapGetMask, 1);
    Function_Add("tilemap_set_global_mask", F_TilemapSetGlobalMask, 1);
    Function_Add("tilemap_get_global_mask", F_TilemapGetGlobalMask, 0);
    Function_Add("tilemap_get_frame", F_TilemapGetFrame, 1);
    Function_Add("draw_tilemap", F_DrawTilemap, 3);
    Function_Add("draw_tile", F_DrawTile, 5);
    Function_Add("tile_set_empty", F_TileSetEmpty, 1);
    Function_Add("tile_set_index", F_TileSetIndex, 2);
    Function_Add("tile_set_flip", F_TileSetFlip, 2);
    Function_Add("tile_set_mirror", F_TileSetMirror, 2);
    Function_Add("tile_set_rotate", F_TileSetRotate, 2);
    Function_Add("tile_get_empty", F_TileGetEmpty, 1);
    Function_Add("tile_get_index", F_TileGetIndex, 1);
    Function_Add("tile_get_flip", F_TileGetFlip, 1);
    Function_Add("tile_get_mirror", F_TileGetMirror, 1);
    Function_Add("tile_get_rotate", F_TileGetRotate, 1);
    Function_Add("tileset_get_texture", F_TilesetGetTexture, 1);
    Function_Add("tileset_get_uvs", F_TilesetGetUvs, 1);
    Function_Add("tileset_get_name", F_TilesetGetName, 1);
}
