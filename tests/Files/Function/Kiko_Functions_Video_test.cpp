// video_draw on the headless OpenGL device over a fake media player: no player, the surface made
// at the picture's size with its pixels, a new surface when the size changes, and the surface
// freed once the video is released.

#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Kiko_Functions.h"
#include "Files/Graphics/Graphics_BufferHooks.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Video/Video_Player.h"
#include "support/BuiltinHarness.h"
#include "support/FakeMediaPlayer.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Items(const BuiltinCall& call)
{
    return ArrayResultItems(call, [](const RValue& item) { return std::to_string(static_cast<int>(item.val)); });
}

class VideoDraw : public GlGraphics {
protected:
    void SetUp() override
    {
        GlGraphics::SetUp();
        int32_t id = -1;
        if (!Function_Find("video_draw", &id))
            InitVideoFunctions();
        if (!Function_Find("surface_getpixel", &id))
            InitGraphicFunctions();
        Graphics_InstallBufferHooks();
        host::SetMediaPlayerMaker(MakeFakeMediaPlayer);
        FileAreas::Write(files.game / "clip.avi");
    }
    void TearDown() override
    {
        Video_Shutdown();
        CallBuiltin("video_draw");
        Async_DropQueuedEvents();
        host::SetMediaPlayerMaker(nullptr);
        GlGraphics::TearDown();
    }

    FileAreas files;
};

TEST_F(VideoDraw, GivesASurfaceOfThePictureAndRemakesItWhenTheSizeChanges)
{
    EXPECT_EQ(Items(CallBuiltin("video_draw")), (std::vector<std::string>{"-1", "-1", "-1"}));
    CallBuiltin("video_open", {"clip.avi"});
    ASSERT_NE(g_fakePlayer, nullptr);

    // Before the first picture: the 1 x 1 surface and 4-byte buffer, then those of the default size.
    BuiltinCall early = CallBuiltin("video_draw");
    EXPECT_EQ(Items(early), (std::vector<std::string>{"-1", "-1", "-1"}));
    EXPECT_TRUE(Mentions(early.console, "CreateBuffer!!! ")) << early.console[0];
    EXPECT_TRUE(Mentions(early.console, "W: 1280 H: 720"));

    // A red and a green pixel.
    g_fakePlayer->width = 2;
    g_fakePlayer->height = 1;
    g_fakePlayer->frame = {255, 0, 0, 255, 0, 255, 0, 255};
    Video_Update();
    BuiltinCall first = CallBuiltin("video_draw");
    const std::vector<std::string> items = Items(first);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "0");
    EXPECT_EQ(items[2], "-1");
    const int surface = std::stoi(items[1]);
    EXPECT_TRUE(Mentions(first.console, "Surface Free"));
    EXPECT_TRUE(Mentions(first.console, "Surface Created!!! " + items[1] + "; W: 2 H: 1"));
    EXPECT_TRUE(Mentions(first.console, "; size: 8"));
    EXPECT_EQ(GR_Surface_GetWidth(surface), 2);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 1);
    EXPECT_EQ(CallBuiltin("surface_getpixel", {surface, 0, 0}).Number(), 0x0000FF);
    EXPECT_EQ(CallBuiltin("surface_getpixel", {surface, 1, 0}).Number(), 0x00FF00);

    // The same size keeps the surface, with the new picture; a new size replaces it.
    g_fakePlayer->frame = {0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(Items(CallBuiltin("video_draw")), items);
    EXPECT_EQ(CallBuiltin("surface_getpixel", {surface, 0, 0}).Number(), 0xFF0000);
    EXPECT_EQ(CallBuiltin("surface_getpixel", {surface, 1, 0}).Number(), 0xFFFFFF);
    g_fakePlayer->width = 1;
    g_fakePlayer->height = 2;
    g_fakePlayer->frame = {0, 0, 255, 255, 255, 255, 255, 255};
    Video_Update();
    BuiltinCall second = CallBuiltin("video_draw");
    const std::vector<std::string> resized = Items(second);
    ASSERT_EQ(resized.size(), 3u);
    EXPECT_EQ(resized[0], "0");
    EXPECT_NE(resized[1], items[1]);
    EXPECT_TRUE(Mentions(second.console, "Buffer delete"));
    const int tall = std::stoi(resized[1]);
    EXPECT_FALSE(GR_Surface_Exists(surface));
    EXPECT_EQ(CallBuiltin("surface_getpixel", {tall, 0, 0}).Number(), 0xFF0000);
    EXPECT_EQ(CallBuiltin("surface_getpixel", {tall, 0, 1}).Number(), 0xFFFFFF);

    // Released, the video's surface goes.
    Video_Close();
    Video_Update();
    Video_Update();
    EXPECT_EQ(Items(CallBuiltin("video_draw")), (std::vector<std::string>{"-1", "-1", "-1"}));
    EXPECT_FALSE(GR_Surface_Exists(tall));
}
} // namespace
