#include "Files/Function/Function_Resource.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Font/Font_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {
enum AssetKind : int32_t {
    ASSET_OBJECT = 0,
    ASSET_ROOM = 3,
    ASSET_PATH = 5,
    ASSET_FONT = 7,
    ASSET_SCRIPT = 6,
    ASSET_TIMELINE = 8,
};

void F_AssetGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Asset_GetIndexByName(KKGetString(args, 0), result);
}
} // namespace

// stand-in: sprites, sounds, backgrounds, shaders, sequences and animation curves are
// asked in their places in this order once their tables keep names.
int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (name == nullptr)
        return -1;
    const struct {
        AssetKind kind;
        int32_t (*find)(const char* name);
    } lookups[] = {
        {ASSET_OBJECT, Object_FindByName},
        {ASSET_PATH, Path_Find},
        {ASSET_FONT, Font_Find},
        {ASSET_TIMELINE, TimeLine_Find},
        {ASSET_SCRIPT, Script_FindName},
        {ASSET_ROOM, Room_FindByName},
    };
    for (const auto& lookup : lookups) {
        const int32_t index = lookup.find(name);
        if (index >= 0) {
            *kind = lookup.kind;
            return index;
        }
    }
    return -1;
}

// stand-in: the rest of the resource family comes with the script function library.
void InitResourceFunctions()
{
    Function_Add("asset_get_index", F_AssetGetIndex, 1);
    InitFontResourceFunctions();
}
