#pragma once
// Finding game assets by name across the asset kinds.

#include <cstdint>

class CInstance;
struct RValue;

// The asset kinds asset_get_type answers and the tag functions take.
enum AssetKind : int32_t {
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_BACKGROUND = 4,
    ASSET_PATH = 5,
    ASSET_FONT = 7,
    ASSET_SCRIPT = 6,
    ASSET_TIMELINE = 8,
    ASSET_TILESET = 9,
    ASSET_SHADER = 10,
    ASSET_SEQUENCE = 11,
    ASSET_ANIMCURVE = 12,
};

// Index of the first asset with that name and its kind (written to kind); -1 when no asset of
// any kind has that name, the kind then left as the caller set it.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The name of the asset of a kind code (0 object .. 12 animation curve); null when there is none.
const char* Asset_GetNameByKind(int32_t index, int32_t kind);
// Registers the asset tag built-ins (asset_add_tags .. tag_get_assets).
void InitAssetTagFunctions();
// After a sprite's geometry changed: every instance of the current room (active or deactivated)
// showing it has its bounding box marked for a refresh.
void Sprite_InvalidateBBoxes(int32_t sprite);
// Registers the resource built-ins ("sprite_exists", ...).
void InitResourceFunctions();
// The font built-ins of the family ("font_exists", "font_add", ...).
void InitFontResourceFunctions();
// tileset_get_name, registered with the layer built-ins.
void F_TilesetGetName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
