#pragma once
// Fonts made at run time stand on FreeType, loaded with its module, zorvane_freetype.so, when the
// first such font is made (Host/Os/OptionalModule.h), so that a game that makes none never loads
// FreeType and what it stands on. The module's table holds the FreeType functions the font area
// calls, with their own signatures; FreeType's headers still give the types.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#define ZV_FREETYPE_FUNCTIONS(X)                                                                                       \
    X(Done_Face)                                                                                                       \
    X(Done_FreeType) X(Get_Char_Index) X(Get_First_Char) X(Get_Kerning) X(Get_Next_Char) X(Init_FreeType)              \
        X(Load_Glyph) X(New_Memory_Face) X(Render_Glyph) X(Select_Charmap) X(Set_Char_Size)

namespace host {
struct FreeTypeFunctions {
#define ZV_FREETYPE_MEMBER(name) decltype(&::FT_##name) name;
    ZV_FREETYPE_FUNCTIONS(ZV_FREETYPE_MEMBER)
#undef ZV_FREETYPE_MEMBER
};

// FreeType's functions, the module loaded on the first call; null with the reason in *error when it
// cannot be loaded.
const FreeTypeFunctions* FreeTypeLoad(std::string* error = nullptr);
// FreeType's functions for code past a successful FreeTypeLoad (a face that was made).
const FreeTypeFunctions& FreeType();
} // namespace host

// The FreeType module's one export.
extern "C" const host::FreeTypeFunctions* ZorvaneFreeTypeModule();
