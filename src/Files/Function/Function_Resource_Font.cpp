// The font built-ins of the resource family: fonts made at run time, deleted, and their properties.

#include "Files/Function/Function_Resource.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Font/Font_Main.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {
// Gives scripts access to fonts by index: properties are read, fonts are made from a name or a
// sprite, replaced and deleted. The property readers fetch the font through Font_Data and fall
// back to a neutral value when there is none. The makers and replacers unpack the arguments, and
// the sprite forms check that the sprite exists before handing over to the Font_ functions. One
// global, g_FontAddAntialias, is written and read back by a pair of built-ins.
void FontExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Font_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void FontGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, Font_GetName(KKGetInt32(args, 0)));
}

// Reads the name held by the font data itself, whereas FontGetName asks for the name that belongs
// to the index. A missing font gives an empty string.
void FontGetFontName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    KKSetString(result, font != nullptr ? font->GetName() : "");
}

// A size of 0 is the answer for a missing font; no error is raised.
void FontGetSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    RValue_SetNumber(result, font != nullptr ? font->GetSize() : 0.0);
}

// A missing font and a font that is not bold both give 0, so a script that has to tell them apart
// needs font_exists. FontGetItalic works the same way.
void FontGetBold(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    RValue_SetNumber(result, font != nullptr && font->GetBold() ? 1.0 : 0.0);
}

void FontGetItalic(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    RValue_SetNumber(result, font != nullptr && font->GetItalic() ? 1.0 : 0.0);
}

// Falls back to -1 instead of 0, so a missing font cannot be mistaken for one whose range starts
// at 0. FontGetLast does the same.
void FontGetFirst(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    RValue_SetNumber(result, font != nullptr ? font->GetFirst() : -1);
}

void FontGetLast(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    RValue_SetNumber(result, font != nullptr ? font->GetLast() : -1);
}

// Six arguments are unpacked in order and the number from Font_Add is returned unchanged. The
// antialias switch is not among them; it is kept in g_FontAddAntialias.
void FontAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 0);
    const float size = KKGetFloat(args, 1);
    const bool bold = KKGetBool(args, 2), italic = KKGetBool(args, 3);
    const int32_t first = KKGetInt32(args, 4), last = KKGetInt32(args, 5);
    RValue_SetNumber(result, Font_Add(name, size, bold, italic, first, last));
}

void FontAddSprite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t sprite = KKGetInt32(args, 0);
    // The sprite is checked before the other arguments are read. A missing one raises the error
    // and gives -1, so no font is made.
    if (!Sprite_Exists(sprite)) {
        KKError("Trying to create font from non-existing sprite.");
        RValue_SetNumber(result, -1);
        return;
    }
    RValue_SetNumber(result, Font_AddSprite(sprite, KKGetInt32(args, 1), KKGetBool(args, 2), KKGetInt32(args, 3)));
}

// Differs from FontAddSprite in argument 1, which is a string here and an integer there; the other
// arguments and the failure result are the same.
void FontAddSpriteExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t sprite = KKGetInt32(args, 0);
    if (!Sprite_Exists(sprite)) {
        KKError("Trying to create font from non-existing sprite.");
        RValue_SetNumber(result, -1);
        return;
    }
    RValue_SetNumber(result, Font_AddSpriteExt(sprite, KKGetString(args, 1), KKGetBool(args, 2), KKGetInt32(args, 3)));
}

// The checks of the replacing forms: a missing font is reported and the call goes on; a missing
// sprite ends it with 0.
bool ReplaceChecks(RValue* result, int32_t font, int32_t sprite)
{
    if (!Font_Exists(font))
        KKError("Trying to replace non-existing font.");
    // On true the result has not been written yet, so the caller must write it. On false it
    // already holds 0 and the caller has to leave it alone.
    if (Sprite_Exists(sprite))
        return true;
    KKError("Trying to replace font from non-existing sprite.");
    RValue_SetNumber(result, 0);
    return false;
}

// The font index comes first, so the remaining arguments sit one place later than in
// FontAddSprite: 2, 3 and 4 here match 1, 2 and 3 there. The outcome of the replacement is
// returned as 1 or 0.
void FontReplaceSprite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t font = KKGetInt32(args, 0), sprite = KKGetInt32(args, 1);
    if (ReplaceChecks(result, font, sprite))
        RValue_SetNumber(
            result,
            Font_ReplaceSprite(font, sprite, KKGetInt32(args, 2), KKGetBool(args, 3), KKGetInt32(args, 4)) ? 1.0 : 0.0);
}

// The string form of the replacement, related to FontReplaceSprite as FontAddSpriteExt is to
// FontAddSprite.
void FontReplaceSpriteExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t font = KKGetInt32(args, 0), sprite = KKGetInt32(args, 1);
    if (ReplaceChecks(result, font, sprite))
        RValue_SetNumber(
            result, Font_ReplaceSpriteExt(font, sprite, KKGetString(args, 2), KKGetBool(args, 3), KKGetInt32(args, 4))
                        ? 1.0
                        : 0.0);
}

void FontDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    // Only an existing index reaches Font_Delete. The result tells the two cases apart: 0 after
    // the error, 1 after the deletion.
    if (!Font_Exists(index)) {
        KKError("Trying to delete non-existing font.");
        RValue_SetNumber(result, 0.0);
        return;
    }
    Font_Delete(index);
    RValue_SetNumber(result, 1.0);
}

// The switch is global, not kept per font, and setting it writes no result; font_add_get_enable_aa
// reads it back.
void FontAddEnableAA(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_FontAddAntialias = KKGetBool(args, 0);
}

void FontAddGetEnableAA(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_FontAddAntialias ? 1.0 : 0.0);
}

void FontSetCacheSize(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0.0);
}
} // namespace

// The handlers do not look at argc, so each count here has to cover the highest argument its
// handler reads. FontAdd, for example, reads arguments 0 to 5 and is registered with 6.
void InitFontResourceFunctions()
{
    Function_Add("font_exists", FontExists, 1);
    Function_Add("font_get_name", FontGetName, 1);
    Function_Add("font_get_fontname", FontGetFontName, 1);
    Function_Add("font_get_size", FontGetSize, 1);
    Function_Add("font_get_bold", FontGetBold, 1);
    Function_Add("font_get_italic", FontGetItalic, 1);
    Function_Add("font_get_first", FontGetFirst, 1);
    Function_Add("font_get_last", FontGetLast, 1);
    Function_Add("font_add", FontAdd, 6);
    Function_Add("font_add_sprite", FontAddSprite, 4);
    Function_Add("font_add_sprite_ext", FontAddSpriteExt, 4);
    Function_Add("font_replace_sprite", FontReplaceSprite, 5);
    Function_Add("font_replace_sprite_ext", FontReplaceSpriteExt, 5);
    Function_Add("font_delete", FontDelete, 1);
    Function_Add("font_add_enable_aa", FontAddEnableAA, 1);
    Function_Add("font_add_get_enable_aa", FontAddGetEnableAA, 0);
    Function_Add("font_set_cache_size", FontSetCacheSize, 2);
}
