// Surfaces on the headless OpenGL device: the surface stack over the back end's render-target
// stack with its limits and errors, freeing and resizing surfaces on the stack, clipped read-back,
// the pixel and buffer built-ins, and surfaces lost with the device.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Texture.h"
#include "Files/Graphics/Graphics_BufferHooks.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Platform/TBitmap.h"
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>

namespace {

using Texts = std::vector<std::string>;

// Runs the action under a BuiltinCapture and hands back the errors it reported; console lines are
// collected too but dropped. The capture sits in its own block so that it has ended before the
// list is returned.
Texts ErrorsOf(const std::function<void()>& action)
{
    Texts errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        action();
    }
    return errors;
}

// One name per family stands for the whole family: if it is already registered, that family's Init
// function is skipped, so fixtures and plain tests can call this repeatedly in one process. The
// buffer hooks have no such check and are installed on each call.
void RegisterFunctions()
{
    int32_t id = -1;
    if (!Function_Find("surface_create", &id))
        InitGraphicFunctions();
    if (!Function_Find("buffer_create", &id))
        InitBufferFunctions();
    if (!Function_Find("texture_get_width", &id))
        InitTextureFunctions();
    Graphics_InstallBufferHooks();
}

// Fixture for tests that need real pixels: it adds the registered built-ins to the headless device
// of GlGraphics, and helpers that make and read surfaces.
class Surfaces : public GlGraphics {
protected:
    void SetUp() override
    {
        GlGraphics::SetUp();
        RegisterFunctions();
    }
    // Surfaces go first, while the base fixture's device still exists; the base teardown comes
    // after them.
    void TearDown() override
    {
        GR_Surface_FreeAll();
        GlGraphics::TearDown();
    }
    // A surface of one colour (0xAABBGGRR).
    static int32_t Filled(int32_t width, int32_t height, uint32_t colour)
    {
        // The colour is put in by clearing the surface as a target, and the target is reset again,
        // so the surface stack ends as it was found. The checks are EXPECT because ASSERT needs a
        // function that returns void.
        const int32_t id = GR_Surface_Create(width, height, -1);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_D3D_Clear(colour, 1.0f, 0, 3);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }
    // Returned as an array so that a test can compare all four numbers in a single EXPECT_EQ.
    static std::array<int32_t, 4> Viewport()
    {
        std::array<int32_t, 4> viewport{};
        GR_GetViewport(viewport.data());
        return viewport;
    }
    static uint32_t Texel(int32_t id, int32_t x, int32_t y)
    {
        // The built-in returns its number as a double, which holds a 32-bit value exactly, so the
        // cast gives back the full 0xAABBGGRR texel including alpha.
        const BuiltinCall call = CallBuiltin("surface_getpixel_ext", {id, x, y});
        return static_cast<uint32_t>(call.Number());
    }
};

// Looks only at registration, so it runs without the fixture and its device. The two buffer
// built-ins are listed by hand because their names match none of the three prefixes.
TEST(SurfaceFunctions, AreRegisteredWithTheirCounts)
{
    RegisterFunctions();
    ExpectRegisteredWithTheirCounts(
        BuiltinsStartingWith(GraphicsFamilyBuiltins(), {"draw_surface", "screen_save", "surface_"}));
    ExpectRegisteredWithTheirCounts({{"buffer_get_surface", 3}, {"buffer_set_surface", 3}});
}

TEST_F(Surfaces, EachTargetKeepsTheViewportViewAndTargetsOfTheLevelBelow)
{
    // Known values for the level without a target: the last checks expect this 64 x 64 viewport
    // and view again once both surfaces are popped.
    GR_SetViewport(0, 0, 64, 64);
    GR_SetView2D(0, 0, 64, 64, 0);
    const int32_t a = GR_Surface_Create(16, 8, -1), b = GR_Surface_Create(8, 4, -1);
    EXPECT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{0, 0, 16, 8}));
    EXPECT_EQ(GR_GetViewArea().w, 16.0f);
    ASSERT_TRUE(GR_Surface_SetTarget(0, b));
    // The second, different surface adds a second back-end level, and slot 0 there must hold the
    // texture of b itself, not just any target.
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 2);
    EXPECT_EQ(GR_D3D_GetRenderTargets().colour[0], GR_Texture_GetTexture(GR_Surface_GetTexture(b)));
    // Popping b must bring back a with its own 16 x 8 viewport, not the 64 x 64 of the bottom
    // level.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{0, 0, 16, 8}));
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{0, 0, 64, 64}));
    EXPECT_EQ(GR_GetViewArea().h, 64.0f);
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
    EXPECT_EQ(GR_D3D_GetRenderTargets().colour[0], nullptr);
}

// The two stacks may differ in depth. Setting a twice gives 2 surface levels but 1 back-end level,
// so the first reset must leave the back end alone and the second must pop it; popping on both
// would unbalance it.
TEST_F(Surfaces, SettingTheSameSurfaceAgainPushesOnlyTheSurfaceStack)
{
    const int32_t a = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    EXPECT_EQ(GR_Surface_StackDepth(), 2);
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 1);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 1);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
}

TEST_F(Surfaces, SeventeenLevelsFitAndTheEighteenthIsRefused)
{
    // The same surface is used for each level on purpose: repeats do not push the back-end stack,
    // whose smaller limit would otherwise be reached first.
    const int32_t a = GR_Surface_Create(8, 8, -1);
    for (int32_t level = 0; level < GR_SURFACE_STACK_DEPTH; level++)
        ASSERT_EQ(CallBuiltin("surface_set_target", {a}).Number(), 1.0) << level;
    const BuiltinCall refused = CallBuiltin("surface_set_target", {a});
    EXPECT_EQ(refused.Number(), 0.0);
    EXPECT_EQ(refused.errors,
              Texts{"Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."});
    // The refused set must not count as a level, or the loop of resets below would not come out
    // even.
    EXPECT_EQ(GR_Surface_StackDepth(), GR_SURFACE_STACK_DEPTH);
    for (int32_t level = 0; level < GR_SURFACE_STACK_DEPTH; level++)
        ASSERT_EQ(CallBuiltin("surface_reset_target").Number(), 1.0) << level;
    // One reset more than there were sets: it fails with its own error and returns 0.
    const BuiltinCall unbalanced = CallBuiltin("surface_reset_target");
    EXPECT_EQ(unbalanced.Number(), 0.0);
    EXPECT_EQ(unbalanced.errors,
              Texts{"Unbalanced surface stack. you are trying to pop a surface that has not been set."});
}

// Nine different targets need nine back-end entries above the base, one more than it holds: the
// refused set leaves both stacks as they were, so the resets still balance.
TEST_F(Surfaces, TheBackEndStackHoldsEightChangesAboveItsBase)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 9; i++)
        ids.push_back(GR_Surface_Create(4, 4, -1));
    // Eight distinct surfaces, so each set takes a back-end entry as well as a surface level.
    for (int32_t i = 0; i < 8; i++)
        ASSERT_TRUE(GR_Surface_SetTarget(0, ids[static_cast<size_t>(i)])) << i;
    // Starts as true so that the false checked below can only come from the call. The expected
    // message begins with a small letter, unlike the one for the full surface stack in the test
    // above, which tells the two limits apart.
    bool set = true;
    EXPECT_EQ(ErrorsOf([&] { set = GR_Surface_SetTarget(0, ids[8]); }),
              Texts{"surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."});
    EXPECT_FALSE(set);
    EXPECT_EQ(GR_Surface_StackDepth(), 8);
    EXPECT_EQ(GR_Surface_GetTarget(), ids[7]);
    // Unwinds from ids[7] to ids[0], checking the target before each reset, so a level lost or
    // doubled by the refused set would show up at once.
    for (int32_t i = 7; i >= 0; i--) {
        EXPECT_EQ(GR_Surface_GetTarget(), ids[static_cast<size_t>(i)]);
        ASSERT_TRUE(GR_Surface_ResetTarget());
    }
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
}

// The two failures differ: a missing surface in slot 0 reports an error, while slot 4, one past
// the last slot, returns 0 without any. Neither pushes a level.
TEST_F(Surfaces, TargetsThatDoNotExistAndSlotsOutOfRange)
{
    const BuiltinCall missing = CallBuiltin("surface_set_target", {42});
    EXPECT_EQ(missing.Number(), 0.0);
    EXPECT_EQ(missing.errors, Texts{"Trying to set a surface target that does not exist."});
    const int32_t a = GR_Surface_Create(8, 8, -1);
    const BuiltinCall slot4 = CallBuiltin("surface_set_target_ext", {4, a});
    EXPECT_EQ(slot4.Number(), 0.0);
    EXPECT_TRUE(slot4.errors.empty());
    EXPECT_EQ(CallBuiltin("surface_get_target_ext", {4}).Number(), -1.0);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

// Slot 0 opens a level; slots 1 to 3 change the targets of the level that is already open. So the
// depth stays 1 after b is set, and a single reset takes away both a and b.
TEST_F(Surfaces, SlotsOneToThreeAreSetInPlaceAndRestoredWithTheirLevel)
{
    const int32_t a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    ASSERT_EQ(CallBuiltin("surface_set_target_ext", {1, b}).Number(), 1.0);
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_EQ(CallBuiltin("surface_get_target_ext", {1}).Number(), b);
    EXPECT_EQ(GR_D3D_GetRenderTargets().colour[1], GR_Texture_GetTexture(GR_Surface_GetTexture(b)));
    // Both targets take the clear.
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 3);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_GetTargetExt(1), -1);
    EXPECT_EQ(GR_D3D_GetRenderTargets().colour[1], nullptr);
    // Both surfaces were created without being filled, so this colour in both shows that the one
    // clear reached slot 0 and slot 1.
    EXPECT_EQ(Texel(a, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(Texel(b, 1, 1), 0xFF0000FFu);
}

TEST_F(Surfaces, FreeingTheCurrentTargetPopsItFirstButTheBuiltinRefuses)
{
    const int32_t a = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    // The built-in and GR_Surface_Free behave differently for a surface on the stack: the built-in
    // reports an error and keeps it, the direct call pops the stack and frees it.
    const BuiltinCall refused = CallBuiltin("surface_free", {a});
    EXPECT_EQ(refused.errors, Texts{"Surface in use via surface_set_target(). It can not be freed until it has been "
                                    "removed from the surface stack."});
    EXPECT_TRUE(GR_Surface_Exists(a));
    GR_Surface_Free(a, false);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_D3D_GetRenderTargets().colour[0], nullptr);
    // Freeing the id -1 through the built-in is accepted silently.
    EXPECT_TRUE(CallBuiltin("surface_free", {-1}).errors.empty());
    // A surface saved in a lower level is popped down to, so no level keeps its freed page.
    const int32_t lower = GR_Surface_Create(4, 4, -1), upper = GR_Surface_Create(4, 4, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, lower));
    ASSERT_TRUE(GR_Surface_SetTarget(0, upper));
    // With lower at level 1 and upper at level 2, freeing lower takes the depth from 2 to 0. Upper
    // is no longer a target then, but it still exists.
    GR_Surface_Free(lower, false);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
    EXPECT_TRUE(GR_Surface_Exists(upper));
    // Ids come from the counter, which has moved past the freed one.
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), upper + 1);
}

// Only a is on the stack. The refusal concerns the surface being resized, so b can be resized
// while a is still the target.
TEST_F(Surfaces, ResizingIsRefusedOnTheStackAndKeepsTheIdElsewhere)
{
    const int32_t a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    const BuiltinCall refused = CallBuiltin("surface_resize", {a, 16, 16});
    EXPECT_EQ(refused.errors, Texts{"Surface in use via surface_set_target(). It can not be resized until it has been "
                                    "removed from the surface stack."});
    EXPECT_EQ(GR_Surface_GetWidth(a), 8);
    // 8192 is the largest width accepted; the loop below tries 8193 and a height of 0, which are
    // both refused.
    EXPECT_EQ(CallBuiltin("surface_resize", {b, 8192, 3}).Number(), 1.0);
    EXPECT_EQ(GR_Surface_GetWidth(b), 8192);
    EXPECT_EQ(GR_Surface_GetHeight(b), 3);
    EXPECT_TRUE(GR_Surface_Exists(b));
    // The third case shows that the size is also checked when the id is GR_NO_APPLICATION_SURFACE.
    for (const std::vector<BuiltinArg>& args : {std::vector<BuiltinArg>{b, 8193, 4}, std::vector<BuiltinArg>{b, 4, 0},
                                                std::vector<BuiltinArg>{GR_NO_APPLICATION_SURFACE, 8193, 4}})
        EXPECT_EQ(CallBuiltin("surface_resize", args).errors, Texts{"Invalid surface dimensions"});
    // The size 4 x 4 is valid here, so the error can only be about the id 77.
    EXPECT_EQ(CallBuiltin("surface_resize", {77, 4, 4}).errors, Texts{"Surface does not exist"});
    ASSERT_TRUE(GR_Surface_ResetTarget());
}

TEST_F(Surfaces, CreationAndItsErrors)
{
    EXPECT_EQ(CallBuiltin("surface_create", {0, 10}).errors,
              Texts{"Can't create a surface with either a width or height with a value less than or equal to zero"});
    // The smallest size that is accepted, next to the refused width of 0 above.
    const BuiltinCall one = CallBuiltin("surface_create", {1, 1});
    EXPECT_TRUE(one.errors.empty());
    EXPECT_EQ(CallBuiltin("surface_exists", {one.Number()}).Number(), 1.0);
    const BuiltinCall ext = CallBuiltin("surface_create_ext", {"name", 4, 4});
    EXPECT_EQ(ext.errors, Texts{"surface_create_ext() not supported"});
    EXPECT_EQ(ext.Number(), -1.0);
    // Queries on a missing surface do not raise an error the way drawing does: the width is -1,
    // and the texture is still a value of pointer kind.
    EXPECT_EQ(CallBuiltin("surface_get_width", {99}).Number(), -1.0);
    EXPECT_EQ(CallBuiltin("surface_get_texture", {99}).Kind(), KIND_PTR);
    // The texture functions take the pointer value as they take the texture id.
    const BuiltinCall texture = CallBuiltin("surface_get_texture", {one.Number()});
    // Asserted rather than expected, because the result is passed on as an argument in the next
    // calls.
    ASSERT_EQ(texture.Kind(), KIND_PTR);
    EXPECT_TRUE(CallBuiltin("texture_get_width", {texture.result}).errors.empty());
    EXPECT_EQ(CallBuiltin("texture_get_width", {texture.result}).Number(),
              CallBuiltin("texture_get_width", {GR_Surface_GetTexture(static_cast<int32_t>(one.Number()))}).Number());
    EXPECT_EQ(CallBuiltin("draw_surface", {99, 0, 0}).errors, Texts{"Trying to use non-existing surface."});
    EXPECT_EQ(CallBuiltin("draw_surface_part", {99, 0, 0, 1, 1, 0, 0}).errors,
              Texts{"Trying to use non-existing surface."});
    // A negative stretched width is accepted without an error.
    EXPECT_TRUE(CallBuiltin("draw_surface_stretched", {one.Number(), 0, 0, -4, 4}).errors.empty());
    EXPECT_EQ(CallBuiltin("surface_getpixel", {99, 0, 0}).errors, Texts{"Trying to use non-existing surface."});
    // Without a current room the tiled forms do nothing, not even the existence check.
    EXPECT_TRUE(CallBuiltin("draw_surface_tiled", {99, 0, 0}).errors.empty());
    CallBuiltin("surface_depth_disable", {1});
    EXPECT_EQ(CallBuiltin("surface_get_depth_disable").Number(), 1.0);
    // Put back to 0 so that the test does not leave depth buffers switched off.
    CallBuiltin("surface_depth_disable", {0});
    EXPECT_EQ(CallBuiltin("surface_get_depth_disable").Number(), 0.0);
}

// A surface the device cannot make is never drawn to (not the window instead), and a rectangle far
// larger than any texture is refused before anything is allocated for it.
TEST_F(Surfaces, OversizedSurfacesAndRectanglesAreRefused)
{
    // Creating the surface still gives an id; the failure comes only when it is set as a target,
    // which must return 0 and leave both stacks empty.
    const int32_t huge = GR_Surface_Create(20000, 4, -1);
    ASSERT_GE(huge, 0);
    // Starts at -1, a value the check below would not accept, so the 0 must come from the
    // built-in. ConsoleOf keeps the console output of the failing call out of the way.
    double set = -1;
    ConsoleOf([&] { set = CallBuiltin("surface_set_target", {huge}).Number(); });
    EXPECT_EQ(set, 0.0);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
    const int32_t a = Filled(4, 4, 0xFF0000FFu);
    // At 4 bytes a texel this would be 40,000,000,000 bytes, more than a 32-bit size can hold.
    EXPECT_EQ(GR_Surface_ReadPixels(a, 0, 0, 100000, 100000), nullptr);
    // The size is small here but the position is extreme: negating INT32_MIN does not fit in an
    // int32_t, so clipping has to cope with it.
    EXPECT_EQ(GR_Surface_ReadPixels(a, INT32_MIN, 0, 4, 4), nullptr);
    EXPECT_EQ(GR_Surface_CopyToBitmap(a, 0, 0, 100000, 2), nullptr);
    EXPECT_TRUE(CallBuiltin("surface_save_part", {a, "huge.png", 0, 0, 100000, 100000}).errors.empty());
}

TEST_F(Surfaces, PixelsReadBackAsColoursAndWithAlpha)
{
    const int32_t a = Filled(4, 4, 0xFF0000FFu);
    // The texel is 0xFF0000FF in 0xAABBGGRR order. Without alpha that leaves red, 255; with alpha
    // it is the whole value, 4278190335.
    EXPECT_EQ(CallBuiltin("surface_getpixel", {a, 1, 1}).Number(), 255.0);
    EXPECT_EQ(CallBuiltin("surface_getpixel_ext", {a, 1, 1}).Number(), 4278190335.0);
    EXPECT_EQ(CallBuiltin("surface_getpixel_ext", {a, 9, 9}).Number(), 0.0) << "outside the surface";
}

TEST_F(Surfaces, AReadBackOverTheEdgeIsZeroOutsideTheSurface)
{
    // Far larger than the area read, so the zeros can only come from the top and left edges.
    // Bitmap texel (c, r) is surface texel (c - 10, r - 10): 9 maps to -1, outside, and 10 maps to
    // 0, the first one inside.
    const int32_t a = Filled(100, 100, 0xFF336699u);
    std::vector<std::string> console;
    std::unique_ptr<TBitmap> bitmap;
    console = ConsoleOf([&] { bitmap = GR_Surface_CopyToBitmap(a, -10, -10, 20, 20); });
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(Mentions(console, "Trying to grab data from outside surface bounds: x = -10, y = -10, w = 20, h = 20"));
    EXPECT_EQ(bitmap->GetWidth(), 20);
    EXPECT_EQ(bitmap->GetHeight(), 20);
    for (int32_t row : {0, 9, 10, 19}) {
        uint8_t* start = nullptr;
        int32_t pitch = 0;
        // Each row is locked separately and read from the start it is given, so the test does not
        // depend on how the bitmap orders or pads its rows.
        bitmap->Lock(row, &start, &pitch);
        for (int32_t column : {0, 9, 10, 19}) {
            uint32_t texel = 0;
            // Copied byte by byte into a uint32_t, which avoids any assumption about the alignment
            // of the row.
            std::memcpy(&texel, start + column * 4, 4);
            EXPECT_EQ(texel, row >= 10 && column >= 10 ? 0xFF336699u : 0u) << row << ", " << column;
        }
    }
    EXPECT_EQ(GR_Surface_CopyToBitmap(77, 0, 0, 4, 4), nullptr);
}

TEST_F(Surfaces, PixelsGoIntoBuffersAndComeBack)
{
    const int32_t surface = Filled(4, 2, 0x80402010u);
    // Created with size 0 so that the call has to grow it: 4 x 2 texels of 4 bytes make the 32
    // expected for both position and size.
    const double grow = CallBuiltin("buffer_create", {0, 1, 1}).Number();
    CallBuiltin("buffer_get_surface", {grow, surface, 0});
    EXPECT_EQ(CallBuiltin("buffer_tell", {grow}).Number(), 32.0);
    EXPECT_EQ(CallBuiltin("buffer_get_size", {grow}).Number(), 32.0);
    // Bytes come back as 32-bit integers.
    std::array<int32_t, 4> first{};
    for (int32_t i = 0; i < 4; i++)
        first[static_cast<size_t>(i)] = CallBuiltin("buffer_peek", {grow, i, 1}).result.v32;
    // The lowest byte comes first, so 0x80402010 is stored as 10, 20, 40, 80, that is red, green,
    // blue, alpha.
    EXPECT_EQ(first, (std::array<int32_t, 4>{0x10, 0x20, 0x40, 0x80}));

    // A fixed buffer takes the rows that fit.
    const double fixed = CallBuiltin("buffer_create", {20, 0, 1}).Number();
    CallBuiltin("buffer_get_surface", {fixed, surface, 0});
    EXPECT_EQ(CallBuiltin("buffer_tell", {fixed}).Number(), 16.0);

    // Back into the surface: a changed texel arrives; an upload one byte short changes nothing.
    CallBuiltin("buffer_poke", {grow, 4 * 5, 5, 4278255360.0});
    CallBuiltin("buffer_set_surface", {grow, surface, 0});
    EXPECT_EQ(Texel(surface, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(Texel(surface, 0, 0), 0x80402010u);
    // Texel 0 of the buffer becomes 0xFFFFFFFF, then the upload starts at byte 1, leaving 31 of
    // the 32 bytes needed. Had a part been uploaded, texel (0, 0) would have changed.
    CallBuiltin("buffer_poke", {grow, 0, 5, 4294967295.0});
    CallBuiltin("buffer_set_surface", {grow, surface, 1});
    EXPECT_EQ(Texel(surface, 0, 0), 0x80402010u);
    EXPECT_EQ(CallBuiltin("buffer_get_surface", {grow, 99, 0}).errors, Texts{"surface does not exist 99"});
    CallBuiltin("buffer_delete", {grow});
    CallBuiltin("buffer_delete", {fixed});
}

TEST_F(Surfaces, CopiesBetweenSurfacesLandWhereAsked)
{
    const int32_t source = Filled(8, 8, 0xFF00FF00u), destination = Filled(16, 16, 0xFF000000u);
    // A 2 x 3 part placed at (4, 6) covers columns 4 to 5 and rows 6 to 8. The checks take its
    // first and last texel, then the nearest one to the right and the nearest one below.
    EXPECT_TRUE(CallBuiltin("surface_copy_part", {destination, 4, 6, source, 0, 0, 2, 3}).errors.empty());
    EXPECT_EQ(Texel(destination, 4, 6), 0xFF00FF00u);
    EXPECT_EQ(Texel(destination, 5, 8), 0xFF00FF00u);
    EXPECT_EQ(Texel(destination, 6, 6), 0xFF000000u);
    EXPECT_EQ(Texel(destination, 4, 9), 0xFF000000u);
    // The 8 x 8 source at (12, 12) runs past the 16 x 16 destination: the part that fits, up to
    // (15, 15), is copied and the rest is dropped without an error.
    EXPECT_TRUE(CallBuiltin("surface_copy", {destination, 12, 12, source}).errors.empty());
    EXPECT_EQ(Texel(destination, 15, 15), 0xFF00FF00u);
    EXPECT_EQ(Texel(destination, 11, 11), 0xFF000000u);
    // The copies must leave no target set behind them.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(CallBuiltin("surface_copy", {destination, 0, 0, 99}).errors,
              Texts{"Trying to use non-existing surface."});
}

TEST_F(Surfaces, ASimpleDrawPutsTheWholeSurfaceAtItsPlaceUnscaled)
{
    const int32_t source = Filled(4, 3, 0xFF0000FFu), destination = Filled(16, 16, 0xFF000000u);
    ASSERT_TRUE(GR_Surface_SetTarget(0, destination));
    GR_Surface_DrawSimple(source, 5, 6);
    // Drawing a missing surface does nothing; the check of (0, 0) below would show it if something
    // were drawn there.
    GR_Surface_DrawSimple(99, 0, 0);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // The 4 x 3 surface at (5, 6) covers columns 5 to 8 and rows 6 to 8. The cases take both ends
    // of its diagonal, then the neighbours to the left, to the right and below, where a wrong
    // scale or an offset by one would show.
    struct Case {
        int32_t x, y;
        uint32_t texel;
    } cases[] = {{5, 6, 0xFF0000FFu}, {8, 8, 0xFF0000FFu}, {4, 6, 0xFF000000u},
                 {9, 6, 0xFF000000u}, {5, 9, 0xFF000000u}, {0, 0, 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(Texel(destination, c.x, c.y), c.texel);
    }
}

// surface_depth_disable decides whether the surfaces made after it get a depth-stencil buffer.
TEST(SurfaceDepth, NewSurfacesGetADepthBufferUnlessDisabled)
{
    RegisterFunctions();
    host::RecordingDevice device(64, 64);
    GR_D3D_StartOnDevice(&device);
    // Makes the surface a target once, then returns the id of its device texture, which is what
    // the recording device lists.
    auto targetOf = [](int32_t id) {
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return GR_Texture_GetTexture(GR_Surface_GetTexture(id))->deviceTexture->texture;
    };
    const uint32_t deep = targetOf(GR_Surface_Create(8, 8, -1));
    CallBuiltin("surface_depth_disable", {1});
    const uint32_t flat = targetOf(GR_Surface_Create(8, 8, -1));
    CallBuiltin("surface_depth_disable", {0});
    // The list holds just the surface made before the switch. The check that flat is not 0 rules
    // out that the second one is absent merely because its texture was never made.
    EXPECT_EQ(device.depthTargets, std::vector<uint32_t>{deep});
    EXPECT_NE(flat, 0u);
    // Without the fixture the test cleans up itself: surfaces first, then the device they belong
    // to.
    GR_Surface_FreeAll();
    GR_D3D_StopDevice();
}

// Surfaces are lost with the device and not made again: the game sees them gone and makes new ones.
TEST(SurfaceLoss, ADeviceLostAtPresentTakesEverySurfaceWithIt)
{
    RegisterFunctions();
    host::RecordingDevice device(64, 64);
    GR_D3D_StartOnDevice(&device);
    const int32_t a = GR_Surface_Create(8, 8, -1), app = GR_Surface_Create(32, 32, -1);
    GR_Surface_SetApplicationSurface(app);
    // The surface is left set as the target on purpose, so the loss also has to empty both stacks,
    // not only the list of surfaces.
    ASSERT_TRUE(GR_Surface_SetTarget(0, a));
    // The loss is only flagged here; GR_EndFrame meets it when it presents, and afterwards a
    // different device is in place of this one.
    device.lost = true;
    GR_EndFrame(true);
    EXPECT_NE(GR_D3D_GetDevice(), &device);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_Count(), 0);
    // The application surface goes with the others, and its id must go back to the value for none
    // rather than keep naming a surface that no longer exists.
    EXPECT_EQ(GR_Surface_GetApplicationSurface(), GR_NO_APPLICATION_SURFACE);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(GR_D3D_RenderTargetDepth(), 0);
    EXPECT_EQ(CallBuiltin("surface_exists", {a}).Number(), 0.0);
    // Made again on the new device, a surface draws and reads back.
    const double made = CallBuiltin("surface_create", {8, 8}).Number();
    ASSERT_EQ(CallBuiltin("surface_set_target", {made}).Number(), 1.0);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 3);
    CallBuiltin("surface_reset_target");
    EXPECT_EQ(CallBuiltin("surface_getpixel", {made, 3, 3}).Number(), 255.0);
    // Releasing the device takes the surface made above with it, so the count is 0 without a call
    // to GR_Surface_FreeAll.
    GR_ReleaseDevice();
    EXPECT_EQ(GR_Surface_Count(), 0);
}

} // namespace
