/*
 * Maps asset names to indices and kinds, and kind codes back to names, by handing each question to
 * the kind's own lookup functions. A name given to asset_get_type runs through the table in
 * Asset_FindByName until one finder answers, while Asset_GetNameByKind goes the other way with a
 * switch on the code. No state is kept here. InitResourceFunctions registers the two name
 * built-ins and calls the registration function of each resource family.
 */
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Path.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Function/Function_Texture.h"

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Font/Font_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Script/Script_Main.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_Queries.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {
void F_AssetGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Asset_GetIndexByName(KKGetString(args, 0), result);
}

void F_AssetGetType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Asset_FindByName leaves kind alone on a miss, so this starting value is the answer for an
    // unknown name.
    int32_t kind = -1;
    Asset_FindByName(KKGetString(args, 0), &kind);
    RValue_SetNumber(result, kind);
}
} // namespace

void F_TilesetGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, Background_GetName(KKGetInt32(args, 0)));
}

int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (name == nullptr)
        return -1;
    // The order of the rows decides between assets that share a name: a sprite and a sound both
    // called "door" answer as the sprite. It is not the order of the codes, since scripts (6) are
    // tried before rooms (3). Background_Find serves two codes, and its hits count as 9 in newer
    // games and 4 otherwise.
    const struct {
        AssetKind kind;
        int32_t (*find)(const char* name);
    } lookups[] = {
        {ASSET_OBJECT, Object_FindByName},
        {ASSET_SPRITE, Sprite_Find},
        {ASSET_SOUND, Audio_FindSoundByName},
        {Runner_IsNewerGame() ? ASSET_TILESET : ASSET_BACKGROUND, Background_Find},
        {ASSET_PATH, Path_Find},
        {ASSET_FONT, Font_Find},
        {ASSET_TIMELINE, TimeLine_Find},
        {ASSET_SCRIPT, Script_FindName},
        {ASSET_ROOM, Room_FindByName},
        {ASSET_SHADER, Shader_Find},
        {ASSET_SEQUENCE, SequenceManager_Find},
        {ASSET_ANIMCURVE, AnimCurveManager_Find},
    };
    for (const auto& lookup : lookups) {
        const int32_t index = lookup.find(name);
        // Index 0 is a real asset, so only negative answers move on to the next finder.
        if (index >= 0) {
            *kind = lookup.kind;
            return index;
        }
    }
    return -1;
}

// The asset's name by its type code (4 and 9 both name backgrounds); null for a missing asset or an
// unknown code.
const char* Asset_GetNameByKind(int32_t index, int32_t kind)
{
    switch (kind) {
    case ASSET_OBJECT:
        return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case ASSET_SPRITE:
        return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_SOUND:
        // A sound must be found and also lie below Audio_SoundCount(); one found at or past that
        // count gets null.
        return Audio_GetSound(index) != nullptr && index < Audio_SoundCount() ? Audio_GetSoundName(index) : nullptr;
    case ASSET_ROOM:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_BACKGROUND:
    case ASSET_TILESET:
        // Both codes read the same names, through the getter that tileset_get_name also uses.
        return Background_GetName(index);
    case ASSET_PATH:
        return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case ASSET_SCRIPT:
        return Script_Exists(index) ? Script_GetName(index) : nullptr;
    case ASSET_TIMELINE:
        return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case ASSET_FONT:
        return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case ASSET_SHADER:
        return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
    case ASSET_SEQUENCE:
        return SequenceManager_Exists(index) ? SequenceManager_GetName(index) : nullptr;
    case ASSET_ANIMCURVE:
        return AnimCurveManager_Exists(index) ? AnimCurveManager_GetName(index) : nullptr;
    default:
        return nullptr;
    }
}

void InitResourceFunctions()
{
    InitSpriteFunctions();
    InitPathFunctions();
    InitObjectFunctions();
    InitRoomFunctions();
    InitFontResourceFunctions();
    InitTimeLineFunctions();
    InitScriptFunctions();
    Function_Add("asset_get_index", F_AssetGetIndex, 1);
    Function_Add("asset_get_type", F_AssetGetType, 1);
    InitAssetTagFunctions();
    InitSequenceFunctions();
    InitAnimCurveFunctions();
    InitEffectFunctions();
    // The texture built-ins depend on the game's version here, whereas InitAnimCurveFunctions
    // makes the same test itself.
    if (Runner_IsNewerGame())
        InitTextureFunctions();
}
