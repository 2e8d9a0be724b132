// SDL keyboard, text, mouse and touch events, injected into SDL's queue on its display-less driver and
// handed through the window's translation to the engine's input handlers, as the window's event
// pump hands them on; the frame state then shows what a game would read.
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Host/Os/SdlLibrary.h"
#include "Host/Window/InputTranslation.h"
#include "Host/Window/SdlGameWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
// The static helpers only queue events; nothing reaches the engine until Frame() runs. The
// engine's input state lives outside the fixture, so it is cleared before and after each test to
// keep held keys from leaking into the next one.
class InjectedEvents : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before SDL_Init, which picks the video driver. The last argument replaces a
        // value already set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The Host layer calls SDL through its module, which a window's start loads.
        ASSERT_NE(host::SdlLoad(), nullptr);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Starting SDL can queue events of its own; they are dropped so that the tests see just
        // what they inject.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Fills in the engine's handlers, which Frame() passes to the translation with each event.
        GR_Window_FillEvents(&m_events);
        IO_ResetState();
        IO_Update();
    }
    void TearDown() override
    {
        IO_ResetState();
        SDL_Quit();
    }

    // Takes every queued event through the translation, then runs the frame's input update.
    void Frame()
    {
        SDL_Event event;
        // The queue is emptied before the single IO_Update, so everything pushed since the last
        // call counts as one frame, in the order it was pushed.
        while (SDL_PollEvent(&event) != 0)
            host::TranslateInputEvent(event, m_events);
        IO_Update();
    }

    // Sets the scancode but leaves the key symbol and modifiers at zero; the Alt+Enter test builds
    // its own events for that reason.
    static void Key(SDL_Scancode scancode, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on failure. ASSERT_EQ leaves only this helper, so the calling test runs
        // on after a failure.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void Text(const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event starts zeroed and its last byte is never written, so the text stays
        // terminated; a longer text is cut.
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // The event's which field stays 0, so it does not pass for a mouse copy of a touch, which
    // carries SDL_TOUCH_MOUSEID.
    static void Button(uint8_t button, bool down, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void Wheel(int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // x and y are fractions of the window's size, from 0 to 1, so the window's id is needed to
    // turn them into pixels.
    static void Finger(uint32_t type, SDL_FingerID finger, float x, float y, uint32_t window)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        event.tfinger.windowID = window;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    host::GameWindowEvents m_events;
};
} // namespace

TEST(KeyTable, ScancodesTranslateToVirtualKeys)
{
    struct Case {
        SDL_Scancode scancode;
        int virtualKey;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A'},         {SDL_SCANCODE_0, '0'},       {SDL_SCANCODE_9, '9'},
        {SDL_SCANCODE_F1, 0x70},       {SDL_SCANCODE_F24, 0x87},    {SDL_SCANCODE_KP_0, 0x60},
        {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_RSHIFT, 0x10},
        {SDL_SCANCODE_RCTRL, 0x11},    {SDL_SCANCODE_LEFT, 0x25},   {SDL_SCANCODE_SPACE, 0x20},
        {SDL_SCANCODE_GRAVE, 0xC0},    {SDL_SCANCODE_UNKNOWN, 0},   {SDL_SCANCODE_MUTE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scancode);
        EXPECT_EQ(host::VirtualKeyOfScancode(c.scancode, 0), c.virtualKey);
        // A virtual key of 0 means the scancode has none, so there is nothing to look up in
        // reverse.
        if (c.virtualKey != 0) {
            // Two scancodes can share one virtual key: both Shift keys give 0x10. The reverse
            // lookup therefore returns a pair, and the scancode may be in either place.
            int first = 0, second = 0;
            ASSERT_TRUE(host::ScancodesOfVirtualKey(c.virtualKey, &first, &second));
            EXPECT_TRUE(first == c.scancode || second == c.scancode);
        }
    }
}

TEST_F(InjectedEvents, KeysPressHoldAndRelease)
{
    Key(SDL_SCANCODE_RIGHT, true);
    Frame();
    EXPECT_TRUE(IO_Key_Pressed(0x27));
    EXPECT_TRUE(IO_Key_Down(0x27));
    EXPECT_EQ(IO_GetKeyboardKey(), 0x27);
    // A second key-down with no release between, as a held key sends it: the key stays down but
    // does not count as pressed again.
    Key(SDL_SCANCODE_RIGHT, true, true);
    Frame();
    EXPECT_TRUE(IO_Key_Down(0x27));
    EXPECT_FALSE(IO_Key_Pressed(0x27)) << "SDL's repeat flag is the auto-repeat";
    Key(SDL_SCANCODE_RIGHT, false);
    Frame();
    EXPECT_FALSE(IO_Key_Down(0x27));
    EXPECT_TRUE(IO_Key_Released(0x27));
    // The last key is still remembered after its release.
    EXPECT_EQ(IO_GetLastKey(), 0x27);
}

TEST_F(InjectedEvents, AltAndControlArriveAlsoAsTheirSide)
{
    Key(SDL_SCANCODE_RALT, true);
    Key(SDL_SCANCODE_LCTRL, true);
    Frame();
    // Alt and right Alt, then Control and left Control: each physical key sets both its general
    // code and the code of its side.
    for (int key : {0x12, 0xA5, 0x11, 0xA2})
        EXPECT_TRUE(IO_Key_Pressed(key)) << key;
    // 0xA4 is the left Alt, which was not touched.
    EXPECT_FALSE(IO_Key_Down(0xA4));
    // Control was pushed last, and the code of its side is what remains as the current key, not
    // the general 0x11.
    EXPECT_EQ(IO_GetKeyboardKey(), 0xA2);
    Key(SDL_SCANCODE_RALT, false);
    Frame();
    EXPECT_TRUE(IO_Key_Released(0x12));
    EXPECT_TRUE(IO_Key_Released(0xA5));
}

// Alt+Enter asks the window for fullscreen on or off; the game sees the Alt but no Enter, pressed
// or released. A plain Enter afterwards is a key again.
TEST_F(InjectedEvents, AltEnterTogglesFullscreenAndNeverReachesTheGameAsEnter)
{
    // The fullscreen setting belongs to the engine and outlives this test, so it is put back at
    // the end.
    const bool before = GR_Window_GetFullscreen();
    const auto returnKey = [](bool down, uint16_t modifiers) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SDL_SCANCODE_RETURN;
        event.key.keysym.sym = SDLK_RETURN;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    };
    Key(SDL_SCANCODE_LALT, true);
    returnKey(true, KMOD_LALT);
    Frame();
    EXPECT_TRUE(IO_Key_Down(0x12));
    EXPECT_FALSE(IO_Key_Down(0x0D));
    EXPECT_FALSE(IO_Key_Pressed(0x0D));
    EXPECT_NE(GR_Window_GetFullscreen(), before);
    // This release carries no modifier, yet it must be held back too: the game never saw the press
    // it belongs to.
    returnKey(false, KMOD_NONE);
    Key(SDL_SCANCODE_LALT, false);
    Frame();
    EXPECT_FALSE(IO_Key_Released(0x0D));
    // Shows that holding back Enter ended with that release and does not swallow the next press.
    returnKey(true, KMOD_NONE);
    Frame();
    EXPECT_TRUE(IO_Key_Pressed(0x0D));
    GR_Window_SetFullscreen(before);
}

TEST_F(InjectedEvents, TextAndBackspaceEditTheKeyboardString)
{
    Text("h\xC3\xA9");
    // A three-byte character and "!": text from separate events is appended in order.
    Text("\xE2\x82\xAC!");
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9\xE2\x82\xAC!");
    EXPECT_EQ(IO_GetLastChar(), uint32_t{'!'});
    // A press and an auto-repeat each remove one whole character, first "!" and then all three
    // bytes of the one before it.
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, true, true);
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9");
    EXPECT_EQ(IO_GetLastChar(), 8u);
    Text("\xFFx\xE2\x82"); // a stray byte and a cut sequence are skipped
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9x");
    // Enter leaves the string as it is but still becomes the last character, 13.
    Key(SDL_SCANCODE_RETURN, true);
    Frame();
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9x");
    EXPECT_EQ(IO_GetLastChar(), 13u);
}

TEST_F(InjectedEvents, MouseButtonsWheelAndPosition)
{
    Motion(40, 30);
    // The button event has its own position, one pixel on from the motion, and the later position
    // is the one read below.
    Button(SDL_BUTTON_LEFT, true, 41, 31);
    Frame();
    EXPECT_EQ(IO_Button_Pressed(1, 0), 1);
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(Input_GetMouseX(0), 41);
    EXPECT_EQ(Input_GetMouseY(0), 31);
    // SDL's X2 is the engine's button 5. The left button was not released, so it must still read
    // as down beside it.
    Button(SDL_BUTTON_X2, true, 41, 31);
    Frame();
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    EXPECT_EQ(IO_Button_Pressed(5, 0), 1);
    EXPECT_EQ(IO_GetLastMouseButton(0), 5);
    Button(SDL_BUTTON_LEFT, false, 41, 31);
    Button(SDL_BUTTON_X2, false, 41, 31);
    // Two notches down in one event still read as 1: the wheel result is a flag, not a distance.
    Wheel(-2);
    Frame();
    EXPECT_EQ(IO_Button_Released(1, 0), 1);
    EXPECT_EQ(IO_Button_Released(5, 0), 1);
    EXPECT_EQ(IO_Wheel_Down(0), 1);
    EXPECT_EQ(IO_Wheel_Up(0), 0);
    Wheel(1);
    Frame();
    EXPECT_EQ(IO_Wheel_Up(0), 1);
    EXPECT_EQ(IO_Wheel_Down(0), 0);
    // A frame without events: the wheel has no release, so its flag must clear by itself.
    Frame();
    EXPECT_EQ(IO_Wheel_Up(0), 0);
}

TEST_F(InjectedEvents, IoClearDropsEverythingHeld)
{
    Key(SDL_SCANCODE_A, true);
    Button(SDL_BUTTON_RIGHT, true, 0, 0);
    Text("ab");
    Frame();
    IO_Clear();
    EXPECT_FALSE(IO_Key_Down('A'));
    EXPECT_EQ(IO_Button_Down(2, 0), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    // The queue is empty here, so this only runs the input update, which must not restore what
    // IO_Clear dropped.
    Frame();
    EXPECT_FALSE(IO_Key_Down('A')) << "nothing comes back from the pending copy";
    EXPECT_EQ(IO_Button_Down(2, 0), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(InjectedEvents, TouchFingersTakeDeviceSlotsInWindowPixels)
{
    // A size of 200 by 100 gives round pixels: 0.5, 0.5 is 100, 50 and 0.25, 0.1 is 50, 10.
    SDL_Window* window = SDL_CreateWindow("touch", 0, 0, 200, 100, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const uint32_t id = SDL_GetWindowID(window);
    Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f, id);
    // SDL's mouse copy of the touch is dropped: it would press device 0 a second time elsewhere.
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    // Far from the finger's 100, so a copy let through would show in device 0's position.
    copy.button.x = 3;
    ASSERT_EQ(SDL_PushEvent(&copy), 1);
    // The second finger down gets device 1: slots go by order of arrival, not by the finger's id.
    Finger(SDL_FINGERDOWN, 88, 0.25f, 0.1f, id);
    Frame();
    EXPECT_EQ(IO_Button_Pressed(1, 0), 1);
    EXPECT_EQ(Input_GetMouseX(0), 100);
    EXPECT_EQ(Input_GetMouseY(0), 50);
    EXPECT_EQ(IO_Button_Pressed(1, 1), 1);
    EXPECT_EQ(Input_GetMouseX(1), 50);
    EXPECT_EQ(Input_GetMouseY(1), 10);

    // Both in one frame: device 1 moves to 0.75 * 200 = 150 and stays held without a new press,
    // while lifting finger 77 frees slot 0.
    Finger(SDL_FINGERMOTION, 88, 0.75f, 0.5f, id);
    Finger(SDL_FINGERUP, 77, 0.5f, 0.5f, id);
    Frame();
    EXPECT_EQ(IO_Button_Released(1, 0), 1);
    EXPECT_EQ(IO_Button_Down(1, 1), 1);
    EXPECT_EQ(IO_Button_Pressed(1, 1), 0);
    EXPECT_EQ(Input_GetMouseX(1), 150);
    // A new finger takes the lowest free slot.
    Finger(SDL_FINGERDOWN, 99, 0.1f, 0.1f, id);
    // Finger 88 lifts after 99 has landed, so slot 1 was still taken then and 99 could only get
    // the freed slot 0.
    Finger(SDL_FINGERUP, 88, 0.75f, 0.5f, id);
    Frame();
    EXPECT_EQ(IO_Button_Pressed(1, 0), 1);
    EXPECT_EQ(Input_GetMouseX(0), 20);
    EXPECT_EQ(IO_Button_Released(1, 1), 1);
    EXPECT_EQ(IO_Button_Down(1, 1), 0);
    // Lifts the last finger so that no slot is still taken when the test ends, and does it before
    // the window named by its id is destroyed.
    Finger(SDL_FINGERUP, 99, 0.1f, 0.1f, id);
    Frame();
    SDL_DestroyWindow(window);
}
