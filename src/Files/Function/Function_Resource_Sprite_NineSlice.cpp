// The nine-slice built-ins of the sprite topic: a sprite's settings as a struct, attaching and
// detaching them, and free settings for later use.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"

namespace {
// Reads the sprite index from argument 0 and returns null after a console line, so callers need
// only stop.
CSprite* SpriteOrNotFound(const RValue* args)
{
    CSprite* sprite = Sprite_Data(KKGetInt32(args, 0));
    if (sprite == nullptr)
        DebugConsole.Output("Sprite id %d not found\n", KKGetInt32(args, 0));
    return sprite;
}

// -1 given as any kind of number.
bool IsMinusOne(const RValue* value)
{
    // The kind is tested before the conversion, so a text such as "-1" or a struct is simply not a
    // match.
    switch (RValue_Kind(*value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return RValue_ToReal(value) == -1.0;
    default:
        return false;
    }
}

// Attaches fresh settings when the sprite has none, so the struct returned is the sprite's own and
// not a loose one. Calling this therefore changes a sprite that had no settings.
void F_SpriteGetNineSlice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        KKError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    // Stands as the answer if the sprite is not found; the last line replaces it with the struct.
    RValue_SetNumber(result, -1.0);
    CSprite* sprite = SpriteOrNotFound(args);
    if (sprite == nullptr)
        return;
    if (sprite->m_nineSlice == nullptr)
        sprite->SetNineSlice(new CNineSliceData());
    NineSlice_SetResult(result, sprite->m_nineSlice);
}

// Takes -1 to detach the settings or a nine-slice struct to attach them; any other value leaves
// the sprite alone with a console line. The result is -1 on every path, so it does not tell
// whether the change was made.
void F_SpriteSetNineSlice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 2) {
        KKError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    CSprite* sprite = SpriteOrNotFound(args);
    if (sprite == nullptr)
        return;
    const RValue* value = &args[1];
    // Tested before the struct check, and passes null to remove the settings.
    if (IsMinusOne(value))
        sprite->SetNineSlice(nullptr);
    else if (NineSlice_IsStruct(value))
        sprite->SetNineSlice(static_cast<CNineSliceData*>(value->pObj));
    else
        DebugConsole.Output(
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

// Makes settings that belong to no sprite yet; a script can fill them in and attach them with
// sprite_set_nineslice.
void F_SpriteNineSliceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    NineSlice_SetResult(result, new CNineSliceData());
}
} // namespace

// The last number is the argument count and matches what each function expects.
void InitSpriteNineSliceFunctions()
{
    Function_Add("sprite_get_nineslice", F_SpriteGetNineSlice, 1);
    Function_Add("sprite_set_nineslice", F_SpriteSetNineSlice, 2);
    Function_Add("sprite_nineslice_create", F_SpriteNineSliceCreate, 0);
}
