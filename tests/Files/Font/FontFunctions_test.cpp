// The font queries of the graphics family (font_get_info, font_get_texture, font_get_uvs,
// font_cache_glyph) on a font of the game file, through the built-ins as the interpreter calls them.

#include "FontTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Object.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Resource.h"
#include "support/BuiltinHarness.h"

#include <cmath>

namespace {

// Runs the font built-ins by name against a one-font game file that is loaded afresh for each
// test, so index 0 is the sole valid font. Results come back as RValues; Property and NumberOf
// unpack them so that a missing key fails an expectation instead of stopping the run. The fixture
// must register the built-ins before a test body calls them.
class FontFunctions : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        // The comma expression ends in true so that a static can hold it: registration runs at the
        // first SetUp and is skipped for later tests in the same process.
        static const bool registered = (InitGraphicFunctions(), InitFontResourceFunctions(), true);
        (void)registered;
        ASSERT_TRUE(Load(BuildFontFile({TestFont()}))) << DebugText();
    }
};

// Returns nullptr after a non-fatal failure when the value is not an object; ASSERT_* needs a void
// function, so it cannot be used here.
const RValue* Property(const RValue& object, const char* name)
{
    EXPECT_EQ(RValue_Kind(object), KIND_OBJECT);
    return RValue_Kind(object) == KIND_OBJECT ? object.pObj->FindProperty(name) : nullptr;
}

// NAN stands for a missing property because it compares unequal to every number, itself included,
// so the caller's EXPECT_EQ fails.
double NumberOf(const RValue* value)
{
    if (value == nullptr)
        return NAN;
    const uint32_t kind = RValue_Kind(*value);
    return kind == KIND_NUMBER ? value->val : kind == KIND_BOOL ? value->val : static_cast<double>(value->v32);
}

TEST_F(FontFunctions, InfoDescribesTheFontAndEachGlyph)
{
    BuiltinCall info = CallBuiltin("font_get_info", {0});
    ASSERT_TRUE(info.called);
    EXPECT_TRUE(info.errors.empty());
    EXPECT_EQ(NumberOf(Property(info.result, "size")), 10.0);
    EXPECT_EQ(NumberOf(Property(info.result, "spriteIndex")), -1.0);
    EXPECT_EQ(NumberOf(Property(info.result, "ascender")), 0.0);
    EXPECT_EQ(NumberOf(Property(info.result, "texture")), 0.0) << "the page's texture id";
    const RValue* name = Property(info.result, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(RValue_Kind(*name), KIND_STRING);
    const RValue* glyphs = Property(info.result, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    const RValue* a = Property(*glyphs, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(NumberOf(Property(*a, "char")), 'a');
    // 'a' is 97 and 97 % 8 is 1, so x is 2 + 1 * 8 = 10.
    EXPECT_EQ(NumberOf(Property(*a, "x")), 2 + ('a' % 8) * 8);
    EXPECT_EQ(NumberOf(Property(*a, "shift")), 10.0);
    EXPECT_FALSE(a->pObj->HasProperty("kerning")) << "a glyph without pairs has no kerning key";
    EXPECT_TRUE(Property(*glyphs, "W")->pObj->HasProperty("kerning"));
    const RValue* w = Property(*glyphs, "W");
    ASSERT_NE(w, nullptr);
    const RValue* kerning = Property(*w, "kerning");
    ASSERT_NE(kerning, nullptr);
    ASSERT_EQ(RValue_Kind(*kerning), KIND_ARRAY);
    // The array is flat, character then amount, so length 2 means one pair.
    ASSERT_EQ(kerning->pArray->GetLength(), 2);
    EXPECT_EQ(NumberOf(kerning->pArray->GetItem(0)), 'A');
    EXPECT_EQ(NumberOf(kerning->pArray->GetItem(1)), -3.0);
    EXPECT_NE(Property(*glyphs, " "), nullptr);

    BuiltinCall missing = CallBuiltin("font_get_info", {9});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(missing.errors.empty());
}

TEST_F(FontFunctions, TextureQueriesNameTheEntryAndItsShareOfThePage)
{
    BuiltinCall texture = CallBuiltin("font_get_texture", {0});
    ASSERT_EQ(texture.Kind(), KIND_PTR);
    // The pointer is the page entry's address, unlike the numeric texture id that font_get_info
    // reports.
    EXPECT_EQ(texture.result.ptr, static_cast<void*>(Font_Data(0)->m_pageEntry));
    BuiltinCall uvs = CallBuiltin("font_get_uvs", {0, 0});
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    ASSERT_EQ(uvs.result.pArray->GetLength(), 4);
    const double expected[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(NumberOf(uvs.result.pArray->GetItem(i)), expected[i]);
    for (const char* name : {"font_get_texture", "font_get_uvs", "font_cache_glyph"}) {
        SCOPED_TRACE(name);
        // Font 4 does not exist. One argument list serves all three built-ins, and even
        // font_cache_glyph reports the texture wording.
        BuiltinCall call = CallBuiltin(name, {4, 65});
        EXPECT_EQ(call.errors, std::vector<std::string>{"trying to get texture from non-existing font"});
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
    }
}

TEST_F(FontFunctions, CachingAGlyphGivesItsPagePosition)
{
    BuiltinCall glyph = CallBuiltin("font_cache_glyph", {0, 'e'});
    ASSERT_EQ(glyph.Kind(), KIND_OBJECT);
    EXPECT_EQ(NumberOf(Property(glyph.result, "x")), 2 + ('e' % 8) * 8);
    // 'e' is 101: 101 / 8 is 12 and 12 % 2 is 0, so y is 2; x above is 2 + 5 * 8 = 42.
    EXPECT_EQ(NumberOf(Property(glyph.result, "y")), 2 + ('e' / 8 % 2) * 14);
    BuiltinCall missing = CallBuiltin("font_cache_glyph", {0, 'z'});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED) << "no glyph and no substitute";
    EXPECT_TRUE(missing.errors.empty());
}

} // namespace
