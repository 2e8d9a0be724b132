// The sprite drawing built-ins on the recording device: frame rules, the checks and their words,
// the colour and alpha handed on, and the current drawing instance.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Object/Object_CurrentDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "SpriteFixture.h"
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compared by equality with the whole reported text, so a change of wording in the runner shows up
// here.
constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";

// Fixture with one loaded sprite, index 0, and one instance that Call passes as self. Tests set
// the instance's fields, call a built-in by name and read back the recorded vertices.
class GraphicsSprite : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // The function-local static runs the registration once per process; later tests find the
        // built-ins already there.
        static const bool registered = (InitGraphicFunctions(), true);
        (void)registered;
        GR_SetOrthoView(0, 0, 64, 64, 0);
        m_page = std::make_unique<zvtest::TestSpritePage>("spr_page");
        // The table's sprite 0, loaded as the runner loads sprites, drawing from the page.
        SpriteEntry entry;
        entry.name = "spr_functions";
        entry.width = entry.height = zvtest::kFrameSize;
        // The box edges are inclusive, so the last column and row are size minus one.
        entry.bboxRight = entry.bboxBottom = zvtest::kFrameSize - 1;
        // The frames come from the file without texture-page entries. Dress can therefore supply
        // the page's own, but not before the sprite is loaded.
        entry.frames.assign(zvtest::kSpriteFrames, std::nullopt);
        LoadTestSprites({entry});
        m_sprite = 0;
        m_page->Dress(Loaded());
        m_self = std::make_unique<CInstance>(32, 32, 100003, 0, false);
        // Forgets what was recorded during set-up, so a test sees its own draws.
        Device().draws.clear();
    }
    void TearDown() override
    {
        // Loaded() looks the sprite up in the table, so this has to come before FreeTestSprites,
        // and the page is destroyed after both.
        Loaded().m_frameEntries.clear();
        FreeTestSprites();
        m_page.reset();
        m_self.reset();
        // The draw alpha outlives the fixture; ColourAndAlphaHandedOn leaves it at 0.5.
        GR_SetAlpha(1);
        RecordingGraphics::TearDown();
    }
    // Tells the frame from the u coordinate of the first recorded vertex, which the page maps back
    // to a frame number; -1 means that nothing was drawn.
    int32_t DrawnFrame()
    {
        const std::vector<Vertex24> v = Drawn();
        return v.empty() ? -1 : m_page->FrameAt(v[0].u);
    }
    // Dereferences the table's answer unchecked, so the sprite must be loaded, as it is between
    // SetUp and FreeTestSprites.
    CSprite& Loaded() { return *Sprite_Data(m_sprite); }
    BuiltinCall Call(const char* name, const std::vector<BuiltinArg>& args)
    {
        return CallBuiltin(name, args, m_self.get());
    }

    std::unique_ptr<zvtest::TestSpritePage> m_page;
    int32_t m_sprite = -1;
    std::unique_ptr<CInstance> m_self;
};

TEST_F(GraphicsSprite, EveryFunctionIsRegisteredWithItsCount)
{
    // Picks the graphics family's entries by name prefix and checks them against the registered
    // functions, order included.
    ExpectRegisteredInOrderWithTheirCounts(
        BuiltinsStartingWith(GraphicsFamilyBuiltins(), {"draw_sprite", "draw_self"}));
}

TEST_F(GraphicsSprite, ANegativeSubImageTakesTheInstancesFrame)
{
    struct Case {
        float imageIndex;
        const char* name;
        std::vector<BuiltinArg> args;
        int32_t frame;
    };
    const int s = m_sprite;
    // With four frames the index is floored and then wrapped: 7.5 gives 7, then 3; -0.5 gives -1,
    // then 3; a sub-image of 6 gives 2. Any negative sub-image asks for the instance's frame,
    // which the -3 row shows.
    const Case cases[] = {
        {2.7f, "draw_sprite", {s, -1, 32, 32}, 2},
        {7.5f, "draw_sprite", {s, -1, 32, 32}, 3},
        {-0.5f, "draw_sprite_ext", {s, -1, 32, 32, 1, 1, 0, 0xFFFFFF, 1}, 3}, // floor, then wrap
        {2.7f, "draw_sprite_part", {s, -1, 0, 0, 8, 8, 32, 32}, 2},
        {-0.5f, "draw_sprite_part_ext", {s, -1, 0, 0, 8, 8, 32, 32, 1, 1, 0xFFFFFF, 1}, 3},
        {1.2f, "draw_sprite_stretched", {s, -3, 0, 0, 16, 16}, 1},
        {1.2f, "draw_sprite_general", {s, -1, 0, 0, 8, 8, 8, 8, 1, 1, 0, 255, 255, 255, 255, 1}, 1},
        {2.7f, "draw_sprite_pos", {s, -1, 0, 0, 8, 0, 8, 8, 0, 8, 1}, 3}, // no frame rule: -1 wraps
        {0.0f, "draw_sprite", {s, 6, 32, 32}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " image_index " << c.imageIndex);
        // Has to be set before the call, because the built-in reads the frame from self while it
        // runs.
        m_self->m_imageIndex = c.imageIndex;
        const BuiltinCall call = Call(c.name, c.args);
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(call.errors.empty()) << call.errors.front();
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(DrawnFrame(), c.frame);
    }
}

TEST_F(GraphicsSprite, MissingSpritesAreRefusedInTheirWords)
{
    // Sprite 0 is the one sprite loaded, so index 1 is the first past the end; the rows with -1
    // and 100000 try the other side and a far index.
    const int missing = m_sprite + 1;
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
    } cases[] = {
        {"draw_sprite", {missing, 0, 0, 0}},
        {"draw_sprite", {-1, 0, 0, 0}},
        {"draw_sprite_ext", {missing, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}},
        {"draw_sprite_part", {missing, 0, 0, 0, 8, 8, 0, 0}},
        {"draw_sprite_part_ext", {missing, 0, 0, 0, 8, 8, 0, 0, 1, 1, 0, 1}},
        {"draw_sprite_general", {missing, 0, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
        {"draw_sprite_stretched", {missing, 0, 0, 0, 8, 8}},
        {"draw_sprite_stretched_ext", {100000, 0, 0, 0, 8, 8, 0, 1}},
        {"draw_sprite_pos", {missing, 0, 0, 0, 8, 0, 8, 8, 0, 8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = Call(c.name, c.args);
        // Comparing whole lists also proves that the error is reported exactly once.
        EXPECT_EQ(call.errors, std::vector<std::string>{kNoSprite});
        EXPECT_TRUE(Drawn().empty());
    }
    // draw_self takes no arguments, so the missing sprite has to be put on the instance.
    m_self->m_spriteIndex = -1;
    EXPECT_EQ(Call("draw_self", {}).errors, std::vector<std::string>{kNoSprite});
}

TEST_F(GraphicsSprite, KindsThatAFunctionCannotDrawAreRefused)
{
    const int s = m_sprite;
    const struct {
        uint32_t type;
        const char* name;
        std::vector<BuiltinArg> args;
        // The text starts with the name of the called function, so a check shared by two built-ins
        // must still report the right one.
        const char* error; // null: accepted
    } cases[] = {
        {SPRITE_TYPE_VECTOR,
         "draw_sprite_part",
         {s, 0, 0, 0, 8, 8, 0, 0},
         "draw_sprite_part: not supported for vector sprites"},
        {SPRITE_TYPE_SKELETON,
         "draw_sprite_part_ext",
         {s, 0, 0, 0, 8, 8, 0, 0, 1, 1, 0, 1},
         "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {SPRITE_TYPE_VECTOR,
         "draw_sprite_general",
         {s, 0, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for vector sprites"},
        {SPRITE_TYPE_SKELETON,
         "draw_sprite_pos",
         {s, 0, 0, 0, 8, 0, 8, 8, 0, 8, 1},
         "draw_sprite_pos: not supported for skeleton based sprites"},
        {SPRITE_TYPE_VECTOR, "draw_sprite_stretched", {s, 0, 0, 0, 8, 8}, nullptr},
        {SPRITE_TYPE_SKELETON,
         "draw_sprite_stretched",
         {s, 0, 0, 0, 8, 8},
         "draw_sprite_stretched: not supported for skeleton based sprites"},
        {SPRITE_TYPE_SKELETON,
         "draw_sprite_stretched_ext",
         {s, 0, 0, 0, 8, 8, 0, 1},
         "draw_sprite_stretched_ext: not supported for skeleton based sprites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the type changes; the sprite gets no vector or skeleton data. That is why even the
        // accepted vector row draws nothing and the check for no vertices holds for all rows.
        Loaded().m_type = c.type;
        const BuiltinCall call = Call(c.name, c.args);
        EXPECT_EQ(call.errors, c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_TRUE(Drawn().empty());
    }
    // Back to the loaded kind, so that TearDown frees the sprite as the bitmap it is.
    Loaded().m_type = SPRITE_TYPE_BITMAP;
}

TEST_F(GraphicsSprite, TiledFunctionsDoNothingWithoutARoom)
{
    // No room has started in this test: not even a missing sprite is reported.
    for (const BuiltinCall& call : {Call("draw_sprite_tiled", {m_sprite + 5, 0, 0, 0}),
                                    Call("draw_sprite_tiled_ext", {m_sprite, 0, 0, 0, 1, 1, 0xFFFFFF, 1})}) {
        // An empty error list alone would not prove that the built-in ran at all.
        EXPECT_TRUE(call.called);
        EXPECT_TRUE(call.errors.empty());
    }
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(GraphicsSprite, ColourAndAlphaHandedOn)
{
    GR_SetAlpha(0.5);
    // 0.5 x 255 is 127.5, cut to 127, so this is 0x7F000000. It is worked out from the stored
    // alpha, so any rounding in GR_SetAlpha affects both sides alike.
    const uint32_t half = static_cast<uint32_t>(static_cast<float>(GR_GetAlpha()) * 255.0f) << 24;
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        uint32_t colour;
    };
    const int s = m_sprite;
    // Functions without an alpha argument use the draw alpha, and white. The others use their own
    // argument alone: 1 stays 0xFF although the draw alpha is 0.5, and 0.25 x 255 is 63.75, cut to
    // 0x3F.
    const Case cases[] = {
        {"draw_sprite", {s, 0, 32, 32}, half | 0xFFFFFF},
        {"draw_sprite_part", {s, 0, 0, 0, 8, 8, 32, 32}, half | 0xFFFFFF},
        {"draw_sprite_part_ext", {s, 0, 0, 0, 8, 8, 32, 32, 1, 1, 0x123456, 1}, 0xFF123456},
        {"draw_sprite_stretched", {s, 0, 0, 0, 16, 16}, half | 0xFFFFFF},
        {"draw_sprite_stretched_ext", {s, 0, 0, 0, 16, 16, 0x654321, 0.25}, 0x3F654321},
        {"draw_sprite_ext", {s, 0, 32, 32, 1, 1, 0, 0x00FF00, 1}, 0xFF00FF00},
        {"draw_sprite_pos", {s, 0, 0, 0, 8, 0, 8, 8, 0, 8, 1}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = Call(c.name, c.args);
        ASSERT_TRUE(call.errors.empty());
        const std::vector<Vertex24> v = Drawn();
        // One quad as two triangles. The assertion also guards the read of v[0] below.
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, c.colour);
    }
}

TEST_F(GraphicsSprite, DrawSelfDrawsTheInstanceAsItStands)
{
    m_self->m_spriteIndex = m_sprite;
    m_self->m_imageIndex = 5; // wraps to 1
    m_self->m_x = 20;
    m_self->m_y = 30;
    m_self->m_imageXScale = 2;
    m_self->m_imageBlend = 0x0000FF;
    m_self->m_imageAlpha = 1;
    const BuiltinCall call = Call("draw_self", {});
    EXPECT_TRUE(call.errors.empty());
    // Sends the batched vertices to the device; before that its draw list need not hold them.
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 1u);
    const auto* v = reinterpret_cast<const Vertex24*>(Device().draws[0].vertices.data());
    EXPECT_FLOAT_EQ(v[0].x, 12); // 20 - 4 x 2
    // The y scale is left at 1, so the origin moves the top up by 4: 30 - 4.
    EXPECT_FLOAT_EQ(v[0].y, 26);
    // The opposite corner lies 8 x 2 to the right of 12.
    EXPECT_FLOAT_EQ(v[2].x, 28);
    // Alpha 1 becomes the top byte 0xFF, above the blend colour 0x0000FF.
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(DrawnFrame(), 1);
    // The current drawing instance must not stay set after the call, whether the sprite came from
    // the instance or, as below, from an argument.
    EXPECT_EQ(g_CurrentDrawInstance, nullptr);
    Call("draw_sprite_ext", {m_sprite, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1});
    EXPECT_EQ(g_CurrentDrawInstance, nullptr);
}

} // namespace
