// The stand-in image of a sprite that could not be had, drawn on the headless OpenGL device.

#include "Files/Function/Function_Resource_Sprite_Http.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/IO/IO_Http.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with a sprite table that holds just "spr_wanted" in slot 0, 16 pixels wide, so
// index 0 is valid while -1 and 1 lie directly outside it.
class SpritePlaceholder : public GlGraphics {
protected:
    void SetUp() override
    {
        // The base set-up goes first and its tear-down last, so the sprites are loaded and freed
        // between the two.
        GlGraphics::SetUp();
        GR_InitCircleTable(); // as start-up makes it
        LoadTestSprites({SquareSpriteEntry("spr_wanted")});
    }
    void TearDown() override
    {
        FreeTestSprites();
        GR_InitDrawColour(false);
        GlGraphics::TearDown();
    }
    // Pixels lie row after row as 32-bit words, so in a 64 wide bitmap (32, 2) is word 2 * 64 + 32
    // = 160. Nothing checks the range: x and y must lie inside the bitmap.
    static uint32_t Texel(const CBitmap32* bitmap, int32_t x, int32_t y)
    {
        return bitmap->GetData().second[size_t(y) * size_t(bitmap->GetWidth()) + size_t(x)];
    }
};

} // namespace

TEST_F(SpritePlaceholder, IsADiscInTheDrawingColourOnAClearSquare)
{
    GR_SetAlpha(1.0);
    // Colours carry red in the low byte, so this one at alpha 1 is expected back as the pixel
    // 0xFF0000FF.
    GR_SetColour(0x0000FF); // red
    // Counted before the call, so that a surface left over from drawing the disc shows up as a
    // difference.
    const int32_t surfacesBefore = GR_Surface_Count();
    ASSERT_EQ(Sprite_CreatePlaceholder(0), 0);
    EXPECT_EQ(GR_Surface_Count(), surfacesBefore);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);

    const CSprite& sprite = *Sprite_Data(0);
    EXPECT_STREQ(sprite.m_name, "spr_wanted");
    EXPECT_EQ(Sprite_Find("spr_wanted"), 0);
    EXPECT_EQ(sprite.m_numFrames, 1);
    EXPECT_EQ(sprite.m_width, 64);
    EXPECT_EQ(sprite.m_height, 64);
    EXPECT_EQ(sprite.m_xOrigin, 0);
    EXPECT_EQ(sprite.m_yOrigin, 0);
    EXPECT_TRUE(sprite.m_precise);
    ASSERT_EQ(sprite.m_bitmaps.size(), 1u);
    struct Case {
        int32_t x, y;
        // The centre is (32, 32): (32, 2) is 30 pixels away and inside the disc, while (1, 1) is
        // about 44 away and outside.
        bool inside;
    } cases[] = {{32, 32, true}, {32, 2, true}, {2, 32, true}, {60, 32, true}, {1, 1, false}, {62, 62, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const uint32_t pixel = Texel(sprite.m_bitmaps[0], c.x, c.y);
        // Outside the disc just the alpha byte is compared, as the colour of a clear pixel does
        // not matter.
        if (c.inside)
            EXPECT_EQ(pixel, 0xFF0000FFu);
        else
            EXPECT_EQ(pixel >> 24, 0u);
    }
}

TEST_F(SpritePlaceholder, AnIndexOutsideTheTableChangesNothing)
{
    const int32_t surfacesBefore = GR_Surface_Count();
    EXPECT_EQ(Sprite_CreatePlaceholder(-1), -1);
    EXPECT_EQ(Sprite_CreatePlaceholder(1), -1);
    EXPECT_EQ(GR_Surface_Count(), surfacesBefore);
    EXPECT_EQ(Sprite_Number(), 1);
    // The loaded sprite is still there at its 16 pixels; a placeholder would have made it 64.
    EXPECT_EQ(Sprite_Data(0)->m_width, 16);
}

TEST_F(SpritePlaceholder, ADownloadThatIsNotAnsweredStandsThePlaceholderInItsSlot)
{
    GR_SetAlpha(1.0);
    GR_SetColour(0x00FF00); // green
    // The width tells the outcomes apart: 64 is the placeholder, 16 the sprite loaded before the
    // request. An answer of 200 without a picture keeps the old sprite and still builds a map.
    struct Case {
        const char* what;
        int32_t status;
        int32_t width; // of the sprite after
        bool map;
    } cases[] = {
        {"not found", 404, 64, false},
        {"no answer", -1, 64, false},
        {"answered, but with no picture", 200, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeTestSprites();
        // Loaded afresh in each round, or a placeholder from the round before would pass for the
        // result of this one.
        LoadTestSprites({SquareSpriteEntry("spr_wanted")});
        auto* request = new HTTP_REQ_CONTEXT_WIN32("http://example.invalid/s.png", 0, Sprite_AddHttpCompleteOrPlaceholder,
                                                   Sprite_AddHttpCleanup, Sprite_NewLoadContext(0, 1, 0, 0, 0), false);
        request->status = c.status;
        // Starts at -1, so a value of 0 or more afterwards shows that the callback built a map,
        // which the test then has to destroy.
        int32_t map = -1;
        EXPECT_EQ(Sprite_AddHttpCompleteOrPlaceholder(request, request->userData, &map), 60);
        // The callbacks are called by hand in the order complete, clean up, remove; the request
        // must stay valid until the last of them.
        Sprite_AddHttpCleanup(request);
        Async_RemoveRequest(request);
        EXPECT_EQ(Sprite_Data(0)->m_width, c.width);
        EXPECT_EQ(map >= 0, c.map) << "only an answer of 200 builds the Image Loaded map";
        if (c.width == 64) {
            EXPECT_EQ(Texel(Sprite_Data(0)->m_bitmaps[0], 32, 32), 0xFF00FF00u);
        }
        if (map >= 0)
            DestroyDsMap(map);
    }
}
