// The texture built-ins: the size of a texture's image on its page, preloading and priority (which
// change nothing), putting texture groups (or single textures) on the device and taking them off,
// whether they are there, the members of a group, the texture debug messages and the global scale
// of PNG pages.

#include "Files/Function/Function_Texture.h"
#include "Files/Function/Function_Texture_UVs.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureGroup.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include <cstdint>
#include <vector>

namespace {

// The pages a texture argument names, null for one that is not loaded: every page of the group
// with that name, or the page of a texture id. False, said on the debug console, for a group no
// file has.
bool PagesNamed(const char* function, const RValue* args, std::vector<TexturePage*>& pages)
{
    if (RValue_Kind(args[0]) != KIND_STRING) {
        pages.push_back(GR_Texture_GetTexture(KKGetInt32(args, 0)));
        return true;
    }
    const char* name = KKGetString(args, 0);
    const TextureGroup* group = TextureGroup_FindByName(name);
    if (group == nullptr) {
        DebugConsole.Output("%s(): Texture group %s not found\n", function, name);
        return false;
    }
    for (int32_t id : group->textureIds)
        pages.push_back(GR_Texture_GetTexture(id));
    return true;
}

// The group a texturegroup_ built-in names, null for a name that no group has; false after the
// error when the call gives anything but the one name.
bool GroupNamed(const char* function, int32_t argc, const RValue* args, const TextureGroup*& group)
{
    if (argc != 1) {
        KKError("%s() - needs the name of the texture group", function);
        return false;
    }
    group = TextureGroup_FindByName(KKGetString(args, 0));
    return true;
}

void NumbersResult(RValue* result, const std::vector<int32_t>& numbers)
{
    CreateArrayOfReals(result, 0);
    for (int32_t number : numbers) {
        // Set from a defined value: setting releases what the value held before.
        RValue item{};
        RValue_SetNumber(&item, number);
        Array_Append(result->pArray, &item);
    }
}

std::vector<int32_t> ListOf(const uint8_t* list, int32_t count)
{
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < count; i++)
        numbers.push_back(TextureGroup_ListEntry(list, i));
    return numbers;
}

// A texture value (a texture id, or a pointer value such as surface_get_texture gives) as a
// texture id; a value outside 32 bits names no texture.
int32_t TextureIdArg(const RValue* args, int index)
{
    const int64_t value = KKGetPtrOrInt(args, index);
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : -1;
}

void F_TextureGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, GR_Texture_GetUVWidth(TextureIdArg(args, 0)));
}

void F_TextureGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, GR_Texture_GetUVHeight(TextureIdArg(args, 0)));
}

void F_TexturePreload(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, GR_Texture_Preload(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_TextureSetPriority(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, GR_Texture_SetPriority(KKGetInt32(args, 0), KKGetInt32(args, 1)) ? 1.0 : 0.0);
}

// texture_prefetch and texture_flush: the action on each page that argument 0 names.
void ForEachPageNamed(const char* function, RValue* args, void (*action)(TexturePage*))
{
    std::vector<TexturePage*> pages;
    PagesNamed(function, args, pages);
    for (TexturePage* page : pages)
        action(page);
}

void F_TexturePrefetch(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ForEachPageNamed("texture_prefetch", args, GR_D3D_PrefetchTexture);
    RValue_SetNumber(result, -1);
}

void F_TextureFlush(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ForEachPageNamed("texture_flush", args, GR_D3D_EvictTexture);
    RValue_SetNumber(result, -1);
}

void F_TextureIsReady(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::vector<TexturePage*> pages;
    bool ready = PagesNamed("texture_is_ready", args, pages);
    for (const TexturePage* page : pages)
        ready = ready && page != nullptr && page->deviceTexture != nullptr;
    RValue_SetNumber(result, ready ? 1.0 : 0.0);
}

void F_TextureGroupGetTextures(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TextureGroup* group = nullptr;
    if (!GroupNamed("texturegroup_get_textures", argc, args, group))
        return;
    NumbersResult(result, group != nullptr ? group->textureIds : std::vector<int32_t>());
}

void F_TextureGroupGetSprites(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TextureGroup* group = nullptr;
    if (!GroupNamed("texturegroup_get_sprites", argc, args, group))
        return;
    NumbersResult(result, group != nullptr ? ListOf(group->sprites, group->spriteCount) : std::vector<int32_t>());
}

void F_TextureGroupGetFonts(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TextureGroup* group = nullptr;
    if (!GroupNamed("texturegroup_get_fonts", argc, args, group))
        return;
    NumbersResult(result, group != nullptr ? ListOf(group->fonts, group->fontCount) : std::vector<int32_t>());
}

void F_TextureGroupGetTilesets(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TextureGroup* group = nullptr;
    if (!GroupNamed("texturegroup_get_tilesets", argc, args, group))
        return;
    NumbersResult(result, group != nullptr ? ListOf(group->tilesets, group->tilesetCount) : std::vector<int32_t>());
}

void F_TextureDebugMessages(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_TextureDebugMessages = RValue_Kind(args[0]) == KIND_BOOL ? (KKGetBool(args, 0) ? 1 : 0) : KKGetInt32(args, 0);
    RValue_SetNumber(result, -1);
}

void F_TextureGlobalScale(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_TextureGlobalScale = KKGetInt32(args, 0);
    RValue_SetNumber(result, -1);
}
} // namespace

void InitTextureQueryFunctions()
{
    Function_Add("texture_get_width", F_TextureGetWidth, 1);
    Function_Add("texture_get_height", F_TextureGetHeight, 1);
    Function_Add("texture_get_uvs", F_TextureGetUvs, 1);
    Function_Add("texture_preload", F_TexturePreload, 1);
    Function_Add("texture_set_priority", F_TextureSetPriority, 2);
    Function_Add("texture_global_scale", F_TextureGlobalScale, 1);
    Function_Add("sprite_get_texture", F_SpriteGetTexture, 2);
    Function_Add("sprite_get_uvs", F_SpriteGetUvs, 2);
}

void InitTextureFunctions()
{
    Function_Add("texture_prefetch", F_TexturePrefetch, 1);
    Function_Add("texture_flush", F_TextureFlush, 1);
    Function_Add("texture_is_ready", F_TextureIsReady, 1);
    Function_Add("texturegroup_get_textures", F_TextureGroupGetTextures, 1);
    Function_Add("texturegroup_get_sprites", F_TextureGroupGetSprites, 1);
    Function_Add("texturegroup_get_fonts", F_TextureGroupGetFonts, 1);
    Function_Add("texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1);
    Function_Add("texture_debug_messages", F_TextureDebugMessages, 1);
}
