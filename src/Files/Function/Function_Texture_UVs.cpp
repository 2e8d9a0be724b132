#include "Files/Function/Function_Texture_UVs.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cmath>

namespace {
void DefaultUVs(RValue* result)
{
    CreateArrayOfReals(result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
}

// The eight numbers of an entry: its corners on the page (single precision), its offsets and the
// share of the full image it stores.
void EntryUVs(RValue* result, const void* stored)
{
    const TexturePageEntry entry = TexturePageEntry_Read(stored);
    const TexturePage* page = GR_Texture_GetTexture(entry.texture);
    if (page == nullptr || page->width <= 0 || page->height <= 0) {
        DefaultUVs(result);
        return;
    }
    const float perWidth = 1.0f / static_cast<float>(page->width);
    const float perHeight = 1.0f / static_cast<float>(page->height);
    const auto share = [](int16_t part, int16_t whole) { return whole != 0 ? double(part) / double(whole) : 0.0; };
    CreateArrayOfReals(result, 8, double(static_cast<float>(entry.x) * perWidth),
                       double(static_cast<float>(entry.y) * perHeight),
                       double(static_cast<float>(entry.x + entry.cropWidth) * perWidth),
                       double(static_cast<float>(entry.y + entry.cropHeight) * perHeight), double(entry.xOffset),
                       double(entry.yOffset), share(entry.width, entry.fullWidth),
                       share(entry.height, entry.fullHeight));
}

// The sprite of the first argument; the error for a missing one.
CSprite* ArgSprite(const RValue* args)
{
    CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr)
        KKError("Trying to get texture from non-existing sprite.");
    return sprite;
}

// The frame of a sub-image argument: below 0, the calling instance's current frame.
int32_t ArgFrame(const RValue* args, CInstance* self)
{
    const int32_t subImage = KKGetInt32(args, 1);
    if (subImage >= 0 || self == nullptr)
        return subImage;
    return static_cast<int32_t>(std::floor(self->GetImageIndex()));
}
} // namespace

// A value no greater than the texture table's size, or -1, is a texture id; any other is the
// address of a texture-page entry that sprite_get_texture handed out. Only addresses of entries in
// the loaded game file are read: a script's number is never taken as memory to read.
void F_TextureGetUvs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int64_t value = KKGetPtrOrInt(args, 0);
    const auto address = static_cast<uintptr_t>(value);
    const auto fileStart = reinterpret_cast<uintptr_t>(g_pGameFile);
    const bool inFile = g_pGameFile != nullptr && address >= fileStart &&
                        address - fileStart + sizeof(TexturePageEntry) <= g_GameFileSize;
    if (value == -1 || static_cast<uint64_t>(value) <= static_cast<uint64_t>(GR_Texture_Count()) || !inFile)
        DefaultUVs(result);
    else
        EntryUVs(result, reinterpret_cast<const void*>(address));
}

void F_SpriteGetTexture(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr)
        return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        RValue_SetNumber(result, -1.0);
        KKError(sprite->m_type == SPRITE_TYPE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                     : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const SpriteTextureRef texture = sprite->GetTexture(ArgFrame(args, self));
    RValue_SetUndefined(result);
    result->kind = KIND_PTR;
    result->v64 = texture.entry != nullptr ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(texture.entry))
                                           : texture.textureId;
}

// The tile set of the first argument; the error for a missing one.
const CBackground* ArgTileSet(const RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (!Background_Exists(index)) {
        KKError("Trying to get texture from non-existing background.");
        return nullptr;
    }
    return Background_Data(index);
}

void F_TilesetGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CBackground* set = ArgTileSet(args);
    if (set == nullptr)
        return;
    const BackgroundTexture texture = Background_GetTexture(set);
    RValue_SetUndefined(result);
    result->kind = KIND_PTR;
    result->v64 =
        texture.entry != nullptr ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(texture.entry)) : texture.textureId;
}

void F_TilesetGetUvs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CBackground* set = ArgTileSet(args);
    if (set == nullptr)
        return;
    const BackgroundTexture texture = Background_GetTexture(set);
    if (texture.entry != nullptr)
        EntryUVs(result, texture.entry);
    else
        DefaultUVs(result);
}

void F_SpriteGetUvs(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = ArgSprite(args);
    if (sprite == nullptr)
        return;
    if (sprite->m_type != SPRITE_TYPE_BITMAP) {
        KKError("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    if (sprite->m_numFrames <= 0) {
        DefaultUVs(result);
        return;
    }
    const SpriteTextureRef texture = sprite->GetTexture(ArgFrame(args, self));
    if (texture.entry != nullptr)
        EntryUVs(result, texture.entry);
    else
        DefaultUVs(result);
}
