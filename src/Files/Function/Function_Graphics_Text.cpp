// Text built-ins of the graphics family: drawing, the text draw state, measuring and the font
// queries.

#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Support/Support_UTF8.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <memory>

namespace {
// Size argument handed to Graphics_ValueToNewText for each drawn text. The measuring functions
// duplicate their string with KKStrDup instead, so this number does not apply to them.
constexpr size_t kTextCapacity = 1024;

// Deleter that lets unique_ptr return a block to MemoryManager. The default deleter would call
// delete on memory that came from another allocator.
struct FreeText {
    void operator()(char* text) const { MemoryManager::Free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

// Turns one script argument into text the caller owns. The argument is passed on as a raw RValue
// rather than read with KKGetString, so the conversion decides how a value that is not a string is
// written.
Text ValueText(const RValue* args, int index)
{
    // Starts as null so that the wrapper holds null if the conversion sets nothing; unique_ptr
    // does not run its deleter on null.
    char* text = nullptr;
    Graphics_ValueToNewText(&args[index], kTextCapacity, &text);
    return Text(text);
}

// Reads a signed 32-bit number and keeps its bits as unsigned, so -1 becomes 0xFFFFFFFF.
uint32_t Colour(const RValue* args, int index)
{
    return static_cast<uint32_t>(KKGetInt32(args, index));
}

// Arguments are x, y and the value to draw. The two -1 values fill the places that DrawTextExt
// takes from the script. The text block is freed on return, so the pointer is good for this call
// only.
void DrawText(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_Draw(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), -1, -1);
}

// Same call as DrawText with arguments 3 and 4 in place of the two -1 values; a script that passes
// -1 for both gets exactly the DrawText call.
void DrawTextExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_Draw(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), KKGetInt32(args, 3), KKGetInt32(args, 4));
}

// With no separation or width in the list, the four colours sit at 3 to 6 and the closing float at
// 7.
void DrawTextColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_DrawColour(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), -1, -1, Colour(args, 3), Colour(args, 4),
                       Colour(args, 5), Colour(args, 6), KKGetFloat(args, 7));
}

// The two extra integers at 3 and 4 push the colours to 5 to 8 and the closing float to 9, two
// places later than in DrawTextColour.
void DrawTextExtColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_DrawColour(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), KKGetInt32(args, 3), KKGetInt32(args, 4),
                       Colour(args, 5), Colour(args, 6), Colour(args, 7), Colour(args, 8), KKGetFloat(args, 9));
}

// Arguments 3 to 5 are floats here, where DrawTextExt reads integers at 3 and 4, so the two
// layouts cannot be swapped.
void DrawTextTransformed(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_DrawTransformed(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), -1, -1, KKGetFloat(args, 3),
                            KKGetFloat(args, 4), KKGetFloat(args, 5));
}

// Integers at 3 and 4 come first, then the three transform floats at 5 to 7.
void DrawTextExtTransformed(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_DrawTransformed(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), KKGetInt32(args, 3),
                            KKGetInt32(args, 4), KKGetFloat(args, 5), KKGetFloat(args, 6), KKGetFloat(args, 7));
}

// Joins the two layouts: transform floats at 3 to 5, colours at 6 to 9, closing float at 10.
void DrawTextTransformedColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_DrawTransformedColour(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), -1, -1, KKGetFloat(args, 3),
                                  KKGetFloat(args, 4), KKGetFloat(args, 5), Colour(args, 6), Colour(args, 7),
                                  Colour(args, 8), Colour(args, 9), KKGetFloat(args, 10));
}

// The longest layout: integers at 3 and 4, transform floats at 5 to 7, colours at 8 to 11, closing
// float at 12. That makes 13 arguments, the count it is registered with.
void DrawTextExtTransformedColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Text text = ValueText(args, 2);
    GR_Text_DrawTransformedColour(KKGetFloat(args, 0), KKGetFloat(args, 1), text.get(), KKGetInt32(args, 3),
                                  KKGetInt32(args, 4), KKGetFloat(args, 5), KKGetFloat(args, 6), KKGetFloat(args, 7),
                                  Colour(args, 8), Colour(args, 9), Colour(args, 10), Colour(args, 11),
                                  KKGetFloat(args, 12));
}

// Nothing is remembered in this file: the font and both alignments live behind the GR_Text calls,
// and the getters below ask there each time.
void SetFont(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Text_SetFont(KKGetInt32(args, 0));
}

void GetFont(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_Text_GetFont());
}

void SetHAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Text_SetHAlign(KKGetInt32(args, 0));
}

void GetHAlign(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_Text_GetHAlign());
}

void SetVAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Text_SetVAlign(KKGetInt32(args, 0));
}

void GetVAlign(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_Text_GetVAlign());
}

// Measuring: a copy of the string, measured and freed.
template <int32_t (*Measure)(char*, int32_t, int32_t)>
void MeasureText(RValue* result, RValue* args, int32_t separation, int32_t width)
{
    // Measure takes a non-const char*, so it works on its own block and not on the string held by
    // the argument.
    Text text(KKStrDup(KKGetString(args, 0)));
    RValue_SetNumber(result, Measure(text.get(), separation, width));
}

void StringWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    MeasureText<GR_Text_Width>(result, args, -1, -1);
}

void StringHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    MeasureText<GR_Text_Height>(result, args, -1, -1);
}

// Reads separation and width from arguments 1 and 2, since there is no position before the text as
// there is in the drawing calls.
void StringWidthExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    MeasureText<GR_Text_Width>(result, args, KKGetInt32(args, 1), KKGetInt32(args, 2));
}

void StringHeightExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    MeasureText<GR_Text_Height>(result, args, KKGetInt32(args, 1), KKGetInt32(args, 2));
}

// Font queries.

// The font's page entry, or null when it draws from a texture id.
const TexturePageEntry* EntryOf(const CFontZV* font)
{
    // One number serves as -1, a small texture id or the address of a page entry. With 40
    // textures, values up to 40 count as ids and a larger one is taken as an address. The -1 test
    // has to be separate: as unsigned it is the largest value and would pass for an address.
    const uintptr_t texture = font->GetTexture();
    if (static_cast<intptr_t>(texture) == -1 || texture <= static_cast<uintptr_t>(GR_Texture_Count()))
        return nullptr;
    return reinterpret_cast<const TexturePageEntry*>(texture);
}

// Returns null after reporting a missing font; its callers then leave without touching the result.
CFontZV* FontOrError(RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    if (!Font_Exists(index)) {
        KKError("trying to get texture from non-existing font");
        return nullptr;
    }
    return Font_Data(index);
}

void FontGetTexture(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const CFontZV* font = FontOrError(args)) {
        // The fields below are written directly, so the old value must be released first or
        // whatever it held would leak.
        RValue_Free(result);
        // The raw number is passed on as a pointer, so the script may receive an entry address, a
        // texture id or -1 in pointer form. FontGetInfo resolves an entry to its texture id
        // instead.
        result->ptr = reinterpret_cast<void*>(font->GetTexture());
        result->flags = 0;
        result->kind = KIND_PTR;
    }
}

void FontGetUVs(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontZV* font = FontOrError(args);
    if (font == nullptr)
        return;
    const TexturePageEntry* stored = EntryOf(font);
    // The lookup goes from font to page entry to texture to page. It stays null if the font has no
    // entry, and then the zeroed entry below is never used.
    const TextureEntry* texture = nullptr;
    TexturePageEntry entry{};
    if (stored != nullptr) {
        entry = TexturePageEntry_Read(stored);
        texture = GR_Texture_Get(entry.texture);
    }
    RValue_Free(result);
    if (texture == nullptr || texture->page == nullptr) {
        // Without a page to divide by, the answer covers the full 0 to 1 range in both directions.
        CreateArrayOfReals(result, 4, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    // Float sizes keep the divisions fractional. An entry at x 256 with cropWidth 128 on a page
    // 1024 wide gives 0.25 on the left and 0.375 on the right. The order is left, top, right,
    // bottom.
    const float width = static_cast<float>(texture->page->width), height = static_cast<float>(texture->page->height);
    CreateArrayOfReals(result, 4, double(entry.x / width), double(entry.y / height),
                       double((entry.x + entry.cropWidth) / width), double((entry.y + entry.cropHeight) / height));
}

// Gives the offset to add to glyph positions, which are relative to the font's entry. It is 0, 0
// for a font without one, leaving the positions unchanged.
void EntryOrigin(const CFontZV* font, int32_t& x, int32_t& y)
{
    x = y = 0;
    if (const TexturePageEntry* stored = EntryOf(font)) {
        const TexturePageEntry entry = TexturePageEntry_Read(stored);
        x = entry.x;
        y = entry.y;
    }
}

void FontCacheGlyph(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CFontZV* font = FontOrError(args);
    if (font == nullptr)
        return;
    // A character without a glyph ends the call with the result untouched, so the object is
    // created only after this check.
    const GlyphRecord* glyph = font->GetGlyph(static_cast<uint32_t>(KKGetInt32(args, 1)));
    if (glyph == nullptr)
        return;
    int32_t x, y;
    EntryOrigin(font, x, y);
    RValue_Free(result);
    JS_CreateObject(result);
    // Moves the glyph from entry to page coordinates: glyph x 10 in an entry at x 300 is reported
    // as 310.
    result->pObj->AddReal("x", glyph->x + x, 0);
    result->pObj->AddReal("y", glyph->y + y, 0);
}

void AddGlyph(KKObjectBase* glyphs, const CFontZV* font, const GlyphRecord& glyph, int32_t entryX, int32_t entryY)
{
    RValue value{};
    JS_CreateObject(&value);
    KKObjectBase* record = value.pObj;
    // Fonts with a sprite index of 0 or more get no position, size, shift, offset or kerning
    // members.
    if (font->m_sprite >= 0) {
        record->AddInt("char", glyph.w, 0);
    } else {
        record->AddInt("char", glyph.ch, 0);
        record->AddInt("x", glyph.x + entryX, 0);
        record->AddInt("y", glyph.y + entryY, 0);
        record->AddInt("w", glyph.w, 0);
        record->AddInt("h", glyph.h, 0);
        record->AddInt("shift", glyph.shift, 0);
        record->AddInt("offset", glyph.offset, 0);
        // The "kerning" member is left out when there are no pairs, so a script has to test for
        // it.
        if (glyph.kerningCount > 0) {
            // Every pair of the record, flattened as other character, amount.
            RefDynamicArrayOfRValue* pairs = CreateArray();
            for (int32_t i = 0; i < glyph.kerningCount; ++i) {
                // Pair i fills elements 2i and 2i + 1, so three pairs make six elements and the
                // last pair sits at 4 and 5.
                RValue_SetNumber(pairs->ItemForWrite(2 * i), glyph.Pairs()[i].other);
                RValue_SetNumber(pairs->ItemForWrite(2 * i + 1), glyph.Pairs()[i].amount);
            }
            RValue array{};
            array.pArray = pairs;
            array.kind = KIND_ARRAY;
            record->Add("kerning", &array, 0);
            // The local value is released only after Add has taken it; the glyph record and the
            // glyphs object follow the same order.
            RValue_Free(&array);
        }
    }
    // A UTF-8 character needs at most four bytes, so the zeroed array also ends the string.
    // Character 233 becomes the bytes C3 A9. The write pointer is separate because UTF8_AddChar
    // takes its address, while key must still point at the start.
    char key[8] = {};
    char* write = key;
    UTF8_AddChar(&write, glyph.ch);
    glyphs->Add(key, &value, 0);
    RValue_Free(&value);
}

void FontGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Looks the font up directly, so a null font ends quietly here instead of raising the error of
    // FontOrError.
    const CFontZV* font = Font_Data(KKGetInt32(args, 0));
    if (font == nullptr)
        return;
    RValue_Free(result);
    JS_CreateObject(result);
    KKObjectBase* info = result->pObj;
    const TexturePageEntry* stored = EntryOf(font);
    info->AddInt("ascenderOffset", font->m_ascenderOffset, 0);
    info->AddInt("ascender", font->m_ascender, 0);
    info->AddReal("size", font->m_size, 0);
    info->AddInt("spriteIndex", font->m_sprite, 0);
    // An entry names its own texture, which wins over m_texture; the latter is reported only for
    // fonts without an entry.
    info->AddInt("texture", stored != nullptr ? TexturePageEntry_Read(stored).texture : font->m_texture, 0);
    info->AddString("name", font->GetName(), 0);
    info->AddBool("bold", font->GetBold(), 0);
    info->AddBool("italic", font->GetItalic(), 0);
    int32_t x, y;
    // The origin is the same for the whole font, so it is read once before the loop.
    EntryOrigin(font, x, y);
    RValue glyphs{};
    JS_CreateObject(&glyphs);
    // The table can hold null slots, which are skipped.
    for (const GlyphRecord* glyph : font->m_glyphs)
        if (glyph != nullptr)
            AddGlyph(glyphs.pObj, font, *glyph, x, y);
    info->Add("glyphs", &glyphs, 0);
    RValue_Free(&glyphs);
}
} // namespace

// The last argument is the number of script arguments. It must cover the highest index the handler
// reads: 1 for the setters, 0 for the getters.
void InitTextStateFunctions()
{
    Function_Add("draw_set_font", SetFont, 1);
    Function_Add("draw_get_font", GetFont, 0);
    Function_Add("draw_set_halign", SetHAlign, 1);
    Function_Add("draw_get_halign", GetHAlign, 0);
    Function_Add("draw_set_valign", SetVAlign, 1);
    Function_Add("draw_get_valign", GetVAlign, 0);
}

// Both spellings of colour share one handler, so a change to its argument layout must be matched
// in both counts.
void InitTextDrawFunctions()
{
    Function_Add("draw_text", DrawText, 3);
    Function_Add("draw_text_ext", DrawTextExt, 5);
    Function_Add("draw_text_colour", DrawTextColour, 8);
    Function_Add("draw_text_color", DrawTextColour, 8);
    Function_Add("draw_text_ext_colour", DrawTextExtColour, 10);
    Function_Add("draw_text_ext_color", DrawTextExtColour, 10);
    Function_Add("draw_text_transformed", DrawTextTransformed, 6);
    Function_Add("draw_text_ext_transformed", DrawTextExtTransformed, 8);
    Function_Add("draw_text_transformed_colour", DrawTextTransformedColour, 11);
    Function_Add("draw_text_transformed_color", DrawTextTransformedColour, 11);
    Function_Add("draw_text_ext_transformed_colour", DrawTextExtTransformedColour, 13);
    Function_Add("draw_text_ext_transformed_color", DrawTextExtTransformedColour, 13);
}

void InitFontQueryFunctions()
{
    Function_Add("font_get_texture", FontGetTexture, 1);
    Function_Add("font_get_uvs", FontGetUVs, 2);
    Function_Add("font_cache_glyph", FontCacheGlyph, 2);
    Function_Add("font_get_info", FontGetInfo, 1);
}

// The _ext forms take two more arguments than the plain ones, for separation and width.
void InitTextMeasureFunctions()
{
    Function_Add("string_width", StringWidth, 1);
    Function_Add("string_height", StringHeight, 1);
    Function_Add("string_width_ext", StringWidthExt, 3);
    Function_Add("string_height_ext", StringHeightExt, 3);
}
