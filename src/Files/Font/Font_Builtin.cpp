#include "Files/Font/Font_Builtin.h"

CFontZV* Font_CreateBuiltin()
{
    return new CFontZV(g_BuiltinFont);
}

CFontZV* Font_CreateDebug()
{
    auto* font = new CFontZV(g_DebugFont);
    font->m_name = "debug";
    font->m_size = 10.0f;
    font->m_antialias = 3;
    // Its quads reach half a texel past the glyph on every side.
    font->m_edgeMargin = 0.5f;
    return font;
}
