/*
 * Checks the keyboard, clipboard and display helpers against SDL itself, reading back through SDL
 * what a helper did and the other way round. The SdlVideo tests run with the video subsystem up,
 * while the SdlHeadless test needs it down and so relies on the fixture quitting SDL after each of
 * its tests. The last test uses SDL from a second thread and needs no video. SDL's event queue and
 * modifier state are shared by the whole process, so the order of steps within a test matters.
 */
#include "Host/Os/SdlLibrary.h"
#include "Host/Window/Clipboard.h"
#include "Host/Window/Display.h"
#include "Host/Window/Keyboard.h"
#include "Platform/Sanitizer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#if defined(ZV_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// SDL's video subsystem on its display-less driver, as a window would have it up.
class SdlVideo : public testing::Test {
protected:
    void SetUp() override
    {
        // SDL_Init reads the driver from the environment, so this has to come first.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The Host layer calls SDL through its module, which a window's start loads.
        ASSERT_NE(host::SdlLoad(), nullptr);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Drops whatever start-up queued, so that later counts see just the keys a test sends.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { SDL_Quit(); }
};
} // namespace

TEST_F(SdlVideo, ClipboardGoesThroughSdl)
{
    ASSERT_TRUE(host::SetClipboardText("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_TRUE(host::ClipboardHasText());
    // SDL hands out a copy that the caller must release with SDL_free.
    char* sdlText = SDL_GetClipboardText();
    EXPECT_STREQ(sdlText, "caf\xC3\xA9 \xE2\x82\xAC");
    SDL_free(sdlText);
    SDL_SetClipboardText("from elsewhere");
    EXPECT_EQ(host::ClipboardText(), "from elsewhere");
    ASSERT_TRUE(host::SetClipboardText(""));
    EXPECT_FALSE(host::ClipboardHasText());
    EXPECT_EQ(host::ClipboardText(), "");
}

TEST_F(SdlVideo, KeysAreSentAsSdlEvents)
{
    struct Case {
        int virtualKey;
        SDL_Scancode scancode;
    };
    const Case cases[] = {
        {'A', SDL_SCANCODE_A},          {'Z', SDL_SCANCODE_Z},          {'0', SDL_SCANCODE_0},
        {'1', SDL_SCANCODE_1},          {'9', SDL_SCANCODE_9},          {0x0D, SDL_SCANCODE_RETURN},
        {0x08, SDL_SCANCODE_BACKSPACE}, {0x10, SDL_SCANCODE_LSHIFT},    {0x25, SDL_SCANCODE_LEFT},
        {0x28, SDL_SCANCODE_DOWN},      {0x60, SDL_SCANCODE_KP_0},      {0x69, SDL_SCANCODE_KP_9},
        {0x70, SDL_SCANCODE_F1},        {0x7B, SDL_SCANCODE_F12},       {0x7C, SDL_SCANCODE_F13},
        {0x87, SDL_SCANCODE_F24},       {0xBA, SDL_SCANCODE_SEMICOLON}, {0xDE, SDL_SCANCODE_APOSTROPHE},
        {0xA5, SDL_SCANCODE_RALT},      {0x2E, SDL_SCANCODE_DELETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        host::Keyboard().SendKey(c.virtualKey, true);
        host::Keyboard().SendKey(c.virtualKey, false);
        SDL_Event events[3];
        // Takes the key events off the queue, so the next case starts with none. The array has
        // room for three, so one event too many shows as a count of 3 instead of being cut off at
        // 2.
        int count = SDL_PeepEvents(events, 3, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(events[0].type, static_cast<Uint32>(SDL_KEYDOWN));
        EXPECT_EQ(events[0].key.keysym.scancode, c.scancode);
        EXPECT_EQ(events[1].type, static_cast<Uint32>(SDL_KEYUP));
        EXPECT_EQ(events[1].key.keysym.scancode, c.scancode);
    }
    for (int unmapped : {0, 7, 0x3A, 0xFF, 300}) {
        SCOPED_TRACE(unmapped);
        host::Keyboard().SendKey(unmapped, true);
        // With a null buffer SDL counts the matching events and leaves them queued.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP), 0);
    }
}

TEST_F(SdlVideo, NumLockFollowsItsKeyAndNothingIsHeld)
{
    // Starts from a known state, with Num Lock off.
    SDL_SetModState(KMOD_NONE);
    host::KeyboardDevice& keyboard = host::Keyboard();
    EXPECT_FALSE(keyboard.IsNumLockOn());
    keyboard.SendKey(0x90, true);
    keyboard.SendKey(0x90, false);
    EXPECT_TRUE(keyboard.IsNumLockOn());
    // The toggle happens on the press, not the release: the first press and release left Num Lock
    // on, and this second press alone turns it off.
    keyboard.SendKey(0x90, true);
    EXPECT_FALSE(keyboard.IsNumLockOn());
    // 0x90 is among these keys although its last press was not released: a sent key must not read
    // as held.
    for (int key : {1, 2, 4, 5, 6, 8, 0x41, 0x90, 254}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(keyboard.IsKeyDown(key));
    }
    EXPECT_FALSE(keyboard.HasFocus()); // no window
}

TEST_F(SdlVideo, DisplayWithoutDpiGivesTheDefault)
{
    float diagonal, horizontal, vertical;
    // Either outcome passes. The floats are read only when SDL filled them in, otherwise 96 is
    // expected.
    bool known = SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0;
    EXPECT_EQ(host::DisplayDpiX(), known ? horizontal : 96.0f);
    EXPECT_EQ(host::DisplayDpiY(), known ? vertical : 96.0f);
}

TEST(SdlHeadless, NothingIsSentOrHeldWithoutVideo)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    host::Keyboard().SendKey('A', true);
    EXPECT_FALSE(host::Keyboard().IsKeyDown('A'));
    EXPECT_FALSE(host::Keyboard().IsNumLockOn());
    ASSERT_TRUE(host::SetClipboardText("memory"));
    EXPECT_EQ(host::ClipboardText(), "memory");
    EXPECT_EQ(host::DisplayDpiX(), 96.0f);
}

// SDL keeps the text of a thread's last error for that thread; a thread of the engine that reached
// SDL (a streaming thread that opened the sound output) hands it back as it ends, as SDL's own
// threads do. The sanitizer build looks for what the ended thread left behind.
TEST(SdlThreads, AnEndedThreadLeavesNoErrorTextBehind)
{
    ASSERT_NE(host::SdlLoad(), nullptr);
    std::string error;
    std::thread([&error] {
        SDL_Rect bounds{};
        // No display has index -1, so the call fails and SDL stores an error text for this thread.
        // The string copy of it outlives the thread.
        EXPECT_NE(host::Sdl().GetDisplayBounds(-1, &bounds), 0);
        error = host::Sdl().GetError();
    }).join();
    EXPECT_FALSE(error.empty());
#if defined(ZV_ADDRESS_SANITIZER)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the ended thread's SDL data was left behind";
#endif
}
