// The step's keyboard, mouse and joystick passes on a game whose events log what ran, with the
// input layer fed as the window's message handlers feed it.

#include "Files/Code/Code_Value.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_InputEvents.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Input/Joystick.h"
#include "Host/Input/Pads.h"
#include "Host/Window/GameWindow.h"
#include "support/TestSprites.h"
#include "support/InstanceGame.h"
#include "support/VirtualPad.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
using Values = std::vector<double>;

constexpr int32_t kKeyA = 65;

// The value is both what the event's code logs and part of that code entry's name, so two events
// in one list need different values.
struct LoggedEvent {
    int32_t type;
    int32_t subtype;
    int value;
};

// One object with the logged events; its instances get a 16 x 16 box when given the sprite.
class InputGame {
public:
    // Builds a game with one object, loads it and starts from empty input. Each event gets a
    // generated code entry named "log" plus its value, and the object refers to it by that name:
    // {EVENT_KEYBOARD, 3, 10} runs "log10".
    explicit InputGame(const std::vector<LoggedEvent>& events, bool withSprite = false)
    {
        std::string code;
        for (const LoggedEvent& e : events)
            code += ZasmLogEntry("log" + std::to_string(e.value), e.value);
        // The game takes the code first because Event below is called on it, while the sprites and
        // objects have to be in place before Load.
        m_game = std::make_unique<InstanceGame>(code);
        ObjectEntry object;
        object.name = "Listener";
        for (const LoggedEvent& e : events)
            object.events.push_back(m_game->Event(e.type, e.subtype, "log" + std::to_string(e.value)));
        if (withSprite) {
            m_game->sprites = {SquareSpriteEntry()};
            object.sprite = 0;
        }
        m_game->objects = {object};
        EXPECT_TRUE(m_game->Load());
        Create_Object_Lists();
        Run_ResetJoysticks();
        IO_Clear();
        IO_Update();
    }
    // Members are destroyed after this body, so the explicit reset is what makes the game go
    // before the object lists are freed. The input is emptied again because it is global and
    // outlives the test.
    ~InputGame()
    {
        m_game.reset();
        Object_FreeLists();
        IO_Clear();
        IO_Update();
    }

    CInstance* Make(float x = 0.0f, float y = 0.0f) { return m_game->room->CreateInstance(x, y, 0); }
    CRoom* Room() { return m_game->room; }

    // Runs the pass on a cleared log; what it logged.
    template <typename Pass> Values Run(Pass pass)
    {
        TestLog().clear();
        pass();
        return TestLogValues();
    }

private:
    std::unique_ptr<InstanceGame> m_game;
};
} // namespace

// The rows of the table are consecutive frames of one game, not separate cases: A stays down from
// the second row until the fourth, so a row cannot be moved or run alone.
TEST(KeyboardEvents, KeysRaiseTheirEventsThenTheAnyOrNoKeyEvents)
{
    // 1-3: Keyboard A, any, none; 4-6: Key Press A, any, none; 7-9: Key Release A, any, none;
    // 10: Keyboard 3, a key below the scanned range.
    InputGame game({{EVENT_KEYBOARD, kKeyA, 1},
                    {EVENT_KEYBOARD, 1, 2},
                    {EVENT_KEYBOARD, 0, 3},
                    {EVENT_KEYPRESS, kKeyA, 4},
                    {EVENT_KEYPRESS, 1, 5},
                    {EVENT_KEYPRESS, 0, 6},
                    {EVENT_KEYRELEASE, kKeyA, 7},
                    {EVENT_KEYRELEASE, 1, 8},
                    {EVENT_KEYRELEASE, 0, 9},
                    {EVENT_KEYBOARD, 3, 10}});
    game.Make();
    struct Frame {
        const char* what;
        void (*feed)();
        Values logged;
    };
    // A key's own events come before the any-key and no-key ones. When A goes down, 1 and 4 are
    // logged for the key, then 2 and 5 for any key held and pressed, and 9 because none was
    // released. The auto-repeat keeps 1 and 2 but is no new press, so 6 replaces 4 and 5. Key 3
    // counts as any key, yet its own event 10 is absent from the last row.
    const Frame frames[] = {
        {"nothing", [] {}, {3, 6, 9}},
        {"A goes down", [] { IO_OnKeyDown(kKeyA, false); }, {1, 4, 2, 5, 9}},
        {"A auto-repeats", [] { IO_OnKeyDown(kKeyA, true); }, {1, 2, 6, 9}},
        {"A goes up", [] { IO_OnKeyUp(kKeyA); }, {7, 3, 6, 8}},
        {"key 3 goes down", [] { IO_OnKeyDown(3, false); }, {2, 5, 9}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.what);
        frame.feed();
        // The update turns what was fed into the frame's held, pressed and released state, so it
        // belongs between the feed and the pass.
        IO_Update();
        EXPECT_EQ(game.Run(Run_KeyboardEvents), frame.logged);
    }
}

TEST(KeyboardState, PressAndReleaseInOneFrameAreBothSeenAndClearEmptiesEverything)
{
    IO_Clear();
    // Both messages arrive before one update. The press must not be lost because the key is up
    // again by then: pressed and released are both set for the frame, while down is not.
    IO_OnKeyDown(kKeyA, false);
    IO_OnKeyUp(kKeyA);
    IO_OnKeyDown(-1, false);
    IO_OnKeyDown(256, false);
    IO_Update();
    EXPECT_TRUE(IO_Key_Pressed(kKeyA));
    EXPECT_TRUE(IO_Key_Released(kKeyA));
    EXPECT_FALSE(IO_Key_Down(kKeyA));
    EXPECT_FALSE(IO_Key_Down(256));
    IO_Update();
    EXPECT_FALSE(IO_AnyKeyPressed()) << "pressed and released last one frame";
    EXPECT_FALSE(IO_AnyKeyReleased());
    IO_OnKeyDown(kKeyA, false);
    IO_Update();
    EXPECT_TRUE(IO_AnyKeyDown());
    // The clear comes while A is held and no release was fed. If it emptied the current state
    // alone, the next update would bring the key back.
    IO_Clear();
    IO_Update();
    EXPECT_FALSE(IO_Key_Down(kKeyA)) << "the pending copy was cleared too";
}

// Gives the mouse pass a window. The tests that place the pointer make the room 100 x 100 as well,
// so window and room points have the same numbers.
class MouseEvents : public testing::Test {
protected:
    void SetUp() override
    {
        // The pass needs a handle that is not null, and the fixture's own address serves as one
        // until TearDown takes it away.
        host::SetGameWindowHandle(this);
        host::SetGameWindowClientSize(100, 100);
    }
    void TearDown() override
    {
        host::SetGameWindowHandle(nullptr);
        host::SetGameWindowClientSize(0, 0);
    }
};

TEST_F(MouseEvents, ButtonsRaiseLocalEventsOnlyUnderTheMouseAndGlobalEventsEverywhere)
{
    // Local (under the mouse only): 11 left down, 13 no button, 14 left pressed, 17 left
    // released. Global: 12 left
    // down, 15 any press, 16 left press, 18 any release, 19 left release, 22 wheel up.
    InputGame game({{EVENT_MOUSE, 0, 11},
                    {EVENT_MOUSE, 50, 12},
                    {EVENT_MOUSE, 3, 13},
                    {EVENT_MOUSE, 4, 14},
                    {EVENT_MOUSE, 12, 15},
                    {EVENT_MOUSE, 53, 16},
                    {EVENT_MOUSE, 7, 17},
                    {EVENT_MOUSE, 13, 18},
                    {EVENT_MOUSE, 56, 19},
                    {EVENT_MOUSE, 60, 22}},
                   true);
    game.Room()->m_width = game.Room()->m_height = 100;
    // The box starts at (10, 10) and is 16 wide and high, so the pointer at (12, 12) is over the
    // instance and at (60, 60) is not.
    game.Make(10.0f, 10.0f);
    struct Frame {
        const char* what;
        void (*feed)();
        Values logged;
    };
    // The expected values follow the order of the pass, not that of the subtypes: the press over
    // the instance runs 0 and 50 for the held button, then 4, 12 and 53 for the press. With the
    // pointer away, holding leaves the global 12, and releasing leaves 18 and 19 without the local
    // 17.
    const Frame frames[] = {
        {"pointer away", [] { IO_OnMouseMove(60, 60); }, {}},
        {"pointer over", [] { IO_OnMouseMove(12, 12); }, {13}},
        {"left down over it", [] { IO_OnMouseButtonDown(1, 12, 12); }, {11, 12, 14, 15, 16}},
        {"held away", [] { IO_OnMouseMove(60, 60); }, {12}},
        {"released away", [] { IO_OnMouseButtonUp(1, 60, 60); }, {18, 19}},
        {"wheel", [] { IO_OnMouseWheelUp(); }, {22}},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.what);
        frame.feed();
        IO_Update();
        EXPECT_EQ(game.Run(Run_MouseEvents), frame.logged);
    }
    EXPECT_EQ(Run_MouseX(), 60);
    EXPECT_EQ(Run_PreviousMouseX(), 60);
}

TEST_F(MouseEvents, EnterAndLeaveRunOnceWhenThePointerCrossesTheInstance)
{
    InputGame game({{EVENT_MOUSE, 10, 20}, {EVENT_MOUSE, 11, 21}}, true);
    game.Room()->m_width = game.Room()->m_height = 100;
    game.Make(10.0f, 10.0f);
    // One number gives both coordinates. The instance covers 10 to 26, so 50 to 12 enters (20), 12
    // to 14 stays inside, 14 to 50 leaves (21) and 50 to 60 stays outside.
    const struct {
        int32_t x;
        Values logged;
    } moves[] = {{50, {}}, {12, {20}}, {14, {}}, {50, {21}}, {60, {}}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.x);
        IO_OnMouseMove(move.x, move.x);
        IO_Update();
        EXPECT_EQ(game.Run(Run_MouseEvents), move.logged);
    }
}

TEST_F(MouseEvents, NothingRunsWithoutAWindow)
{
    InputGame game({{EVENT_MOUSE, 3, 13}}, true);
    game.Make();
    host::SetGameWindowHandle(nullptr);
    EXPECT_EQ(game.Run(Run_MouseEvents), Values{});
}

// TearDown runs after the test body has destroyed its pads and game, and also when a check failed,
// so neither the pad state nor the disabled flag reaches the next test.
class JoystickEvents : public testing::Test {
protected:
    void TearDown() override
    {
        host::Pads_Stop();
        g_DirectInputDisabled = false;
    }
};

// Subtypes of the second joystick lie 15 above those of the first, and the first one's buttons
// count from 21: its button 3 is 21 + 2 = 23, and button 1 of joystick 2 is 21 + 15 = 36.
TEST_F(JoystickEvents, AxesAndButtonsOfEachJoystickRaiseTheirSubtypes)
{
    // Joystick 1: left 16, down 19, button 3 = 23. Joystick 2: right 32, button 1 = 36.
    InputGame game({{EVENT_MOUSE, 16, 1},
                    {EVENT_MOUSE, 19, 2},
                    {EVENT_MOUSE, 23, 3},
                    {EVENT_MOUSE, 21, 4},
                    {EVENT_MOUSE, 32, 5},
                    {EVENT_MOUSE, 36, 6}});
    game.Make();
    VirtualPad first = VirtualPad::Joystick(4, 2, 0, 0x1234, 0x0010);
    VirtualPad second = VirtualPad::Controller();
    first.SetAxis(0, -30000);
    first.SetAxis(1, 30000);
    first.SetButton(2, true);
    second.SetAxis(0, 20000);
    second.SetButton(0, true);
    EXPECT_EQ(game.Run(Run_JoystickEvents), (Values{1, 2, 3, 5, 6}));

    // The axes stay deflected, so their events run again in this pass; the released button's 3 is
    // all that goes.
    first.SetButton(2, false);
    host::Pads_Update();
    EXPECT_EQ(game.Run(Run_JoystickEvents), (Values{1, 2, 5, 6}));

    g_DirectInputDisabled = true;
    EXPECT_EQ(game.Run(Run_JoystickEvents), Values{}) << "-nodirectinput";
}

TEST_F(JoystickEvents, AbsentJoysticksAndGamesWithoutJoystickEventsRaiseNothing)
{
    {
        // The blocks end the first game before the second is made, as its destructor frees the
        // global object lists that a second game would be using.
        InputGame game({{EVENT_MOUSE, 16, 1}});
        game.Make();
        EXPECT_EQ(game.Run(Run_JoystickEvents), Values{}) << "no device";
    }
    {
        InputGame game({{EVENT_MOUSE, 3, 1}});
        game.Make();
        VirtualPad joystick = VirtualPad::Joystick(2, 2, 0, 0x1234, 0x0011);
        joystick.SetAxis(0, -30000);
        EXPECT_EQ(game.Run(Run_JoystickEvents), Values{});
    }
    host::JoystickPosition position;
    EXPECT_FALSE(host::Joystick_Read(5, &position));
    EXPECT_FALSE(host::Joystick_Probe(-1));
}

// Gestures of finger 0 (the left button) at chosen times on a game whose instance (a 16 x 16 box
// at the origin) logs its own tap events and the global ones.
class GestureEvents : public testing::Test {
protected:
    void SetUp() override
    {
        g_GameMajorVersion = 2;
        Gesture_Shutdown();
        g_GestureSettings = GestureSettings{};
    }
    void TearDown() override
    {
        // A test may end with the button down, so it is lifted here, and the update takes the
        // release in before the recognisers are shut down.
        IO_OnMouseButtonUp(1, 0, 0);
        IO_Update();
        Gesture_Shutdown();
        g_GestureSettings = GestureSettings{};
        g_GameMajorVersion = 0;
    }
    // One step at the time (milliseconds) after the window's messages; what the events logged and
    // the codes of the events sent.
    struct Step {
        Values logged;
        std::vector<int32_t> codes;
    };
    // Feeds, updates and then steps, with the milliseconds turned into the microseconds that
    // Gesture_Step takes. The two results can differ: codes lists the events that were sent,
    // logged the ones for which the object has code.
    template <typename Messages> Step At(InputGame& game, int ms, Messages messages)
    {
        messages();
        IO_Update();
        Step step;
        step.logged = game.Run([&] { Gesture_Step(int64_t{ms} * 1000); });
        for (const GestureEvent& event : Gesture_LastEvents())
            step.codes.push_back(event.code);
        return step;
    }
    // The lookup needs a script string as its key, which is freed before the return. A missing key
    // gives -1e9, a number that no test expects, so the comparison fails instead of reading
    // through a null entry.
    static double MapValue(int32_t map, const char* key)
    {
        RValue name{};
        KKSetString(&name, key);
        const DsMapEntry* entry = GetDsMap(map)->Find(name);
        RValue_Free(&name);
        return entry != nullptr ? entry->value.val : -1e9;
    }
};

TEST_F(GestureEvents, TapsCountAndASecondQuickTapIsADoubleTap)
{
    // An instance's own gesture event has the gesture code as its subtype, the global one the code
    // plus 64.
    InputGame game({{EVENT_GESTURE, GESTURE_TAP, 1},
                    {EVENT_GESTURE, 64 + GESTURE_TAP, 2},
                    {EVENT_GESTURE, 64 + GESTURE_DOUBLE_TAP, 3}},
                   true);
    game.Make(0, 0);
    EXPECT_EQ(At(game, 0, [] { IO_OnMouseButtonDown(1, 5, 5); }).codes, std::vector<int32_t>{});
    const Step first = At(game, 20, [] { IO_OnMouseButtonUp(1, 5, 5); });
    EXPECT_EQ(first.codes, std::vector<int32_t>{GESTURE_TAP});
    EXPECT_EQ(first.logged, (Values{1, 2})) << "the instance under the tap, then the global event";
    const int32_t map = Gesture_LastEvents()[0].map;
    EXPECT_EQ(MapValue(map, "tapcount"), 1);
    EXPECT_EQ(MapValue(map, "rawposX"), 5);
    EXPECT_EQ(MapValue(map, "rawdiffX"), 5) << "a tap's previous position is the window origin";
    EXPECT_EQ(MapValue(map, "touch"), 0);

    EXPECT_EQ(At(game, 40, [] { IO_OnMouseButtonDown(1, 6, 5); }).codes, std::vector<int32_t>{});
    EXPECT_FALSE(DsExists(map, DS_KIND_MAP)) << "last step's maps are destroyed";
    // The second press came 20 ms after the first release and one pixel beside it, close enough in
    // time and place. The count reaches 2, and with tapCount at its default the tap is sent as
    // well as the double tap.
    const Step second = At(game, 60, [] { IO_OnMouseButtonUp(1, 6, 5); });
    EXPECT_EQ(second.codes, (std::vector<int32_t>{GESTURE_TAP, GESTURE_DOUBLE_TAP}));
    EXPECT_EQ(MapValue(Gesture_LastEvents()[0].map, "tapcount"), 2);

    // A press far from the first starts a gesture of its own.
    EXPECT_EQ(At(game, 80, [] { IO_OnMouseButtonDown(1, 90, 90); }).codes, std::vector<int32_t>{});
    // Just 30 ms have passed since the last tap, so it is the distance that makes the count start
    // again at 1.
    const Step far = At(game, 90, [] { IO_OnMouseButtonUp(1, 90, 90); });
    EXPECT_EQ(far.codes, std::vector<int32_t>{GESTURE_TAP});
    EXPECT_EQ(far.logged, Values{2}) << "no instance under it: only the global event";
    EXPECT_EQ(MapValue(Gesture_LastEvents()[0].map, "tapcount"), 1);
}

TEST_F(GestureEvents, WithoutTapCountASingleTapWaitsOutTheDoubleTapTime)
{
    InputGame game({{EVENT_GESTURE, 64 + GESTURE_TAP, 2}, {EVENT_GESTURE, 64 + GESTURE_DOUBLE_TAP, 3}});
    game.Make(0, 0);
    g_GestureSettings.tapCount = false;
    At(game, 0, [] { IO_OnMouseButtonDown(1, 5, 5); });
    // Released at 20 ms, the tap is still held back at 100 and is sent at 130, so the wait runs
    // out between 80 and 110 ms after the release.
    EXPECT_EQ(At(game, 20, [] { IO_OnMouseButtonUp(1, 5, 5); }).codes, std::vector<int32_t>{});
    EXPECT_EQ(At(game, 100, [] {}).codes, std::vector<int32_t>{});
    EXPECT_EQ(At(game, 130, [] {}).codes, std::vector<int32_t>{GESTURE_TAP});

    At(game, 200, [] { IO_OnMouseButtonDown(1, 5, 5); });
    At(game, 220, [] { IO_OnMouseButtonUp(1, 5, 5); });
    At(game, 240, [] { IO_OnMouseButtonDown(1, 5, 5); });
    EXPECT_EQ(At(game, 260, [] { IO_OnMouseButtonUp(1, 5, 5); }).logged, Values{3}) << "only the double tap";
}

TEST_F(GestureEvents, AHeldPressBecomesADragAndAFastReleaseAFlick)
{
    InputGame game({{EVENT_GESTURE, 64 + GESTURE_DRAG_START, 2},
                    {EVENT_GESTURE, 64 + GESTURE_DRAGGING, 3},
                    {EVENT_GESTURE, 64 + GESTURE_DRAG_END, 4},
                    {EVENT_GESTURE, 64 + GESTURE_FLICK, 5}});
    game.Make(0, 0);
    At(game, 0, [] { IO_OnMouseButtonDown(1, 5, 5); });
    // Holding is enough for a drag: not yet at 100 ms, but at 200 ms without any move.
    EXPECT_EQ(At(game, 100, [] {}).codes, std::vector<int32_t>{});
    const Step start = At(game, 200, [] {});
    EXPECT_EQ(start.codes, std::vector<int32_t>{GESTURE_DRAG_START});
    // The finger has not moved when the drag starts, so the differences have to be 0 and not
    // measured from the window origin as a tap's are.
    const int32_t startMap = Gesture_LastEvents()[0].map;
    for (const char* key : {"rawdiffX", "rawdiffY", "diffX", "diffY", "guidiffX", "guidiffY"})
        EXPECT_EQ(MapValue(startMap, key), 0) << key;
    EXPECT_EQ(At(game, 210, [] {}).codes, std::vector<int32_t>{}) << "no dragging while it stands still";
    EXPECT_EQ(At(game, 220, [] { IO_OnMouseMove(105, 5); }).codes, std::vector<int32_t>{GESTURE_DRAGGING});
    EXPECT_EQ(MapValue(Gesture_LastEvents()[0].map, "rawdiffX"), 100);
    // The finger went 100 pixels between 210 and 220 ms, so this release 10 ms later is a flick.
    // The drag end comes first and carries isflick; the flick event follows it.
    const Step end = At(game, 230, [] { IO_OnMouseButtonUp(1, 105, 5); });
    EXPECT_EQ(end.codes, (std::vector<int32_t>{GESTURE_DRAG_END, GESTURE_FLICK}));
    EXPECT_EQ(end.logged, (Values{4, 5}));
    EXPECT_EQ(MapValue(Gesture_LastEvents()[0].map, "isflick"), 1);

    // A slow release is no flick.
    At(game, 300, [] { IO_OnMouseButtonDown(1, 5, 5); });
    At(game, 500, [] {});
    At(game, 600, [] { IO_OnMouseMove(6, 5); });
    const Step slow = At(game, 700, [] { IO_OnMouseButtonUp(1, 6, 5); });
    EXPECT_EQ(slow.codes, std::vector<int32_t>{GESTURE_DRAG_END});
    EXPECT_EQ(MapValue(Gesture_LastEvents()[0].map, "isflick"), 0);
}

TEST_F(GestureEvents, GamesWithoutGestureEventsRunNoRecognisers)
{
    InputGame game({{EVENT_STEP, 0, 1}});
    game.Make(0, 0);
    At(game, 0, [] { IO_OnMouseButtonDown(1, 5, 5); });
    EXPECT_EQ(At(game, 20, [] { IO_OnMouseButtonUp(1, 5, 5); }).codes, std::vector<int32_t>{});
}

// Two fingers (device 0 and touch finger 1) on the same game: pinch and rotate, read from the codes
// of events 6 to 12 only (the fingers also make single-finger gestures of their own).
class TwoFingerGestures : public GestureEvents {
protected:
    template <typename Messages> std::vector<int32_t> TwoFingerCodes(InputGame& game, int ms, Messages messages)
    {
        std::vector<int32_t> codes;
        // Binding the range to a member of the temporary Step keeps the whole Step alive for the
        // loop.
        for (int32_t code : At(game, ms, messages).codes)
            if (code >= GESTURE_PINCH_START)
                codes.push_back(code);
        return codes;
    }
    // The key of the last step's latest two-finger event.
    static double LastMapValue(const char* key)
    {
        // Searched from the end because a step can send more than one such event. -1e9 again
        // stands for nothing found, so a check on it fails.
        const std::vector<GestureEvent> events = Gesture_LastEvents();
        const auto last = std::find_if(events.rbegin(), events.rend(),
                                       [](const GestureEvent& e) { return e.code >= GESTURE_PINCH_START; });
        return last != events.rend() ? MapValue(last->map, key) : -1e9;
    }
    void TearDown() override
    {
        // Finger 1 is lifted before the base class lifts finger 0, whose update then takes in both
        // releases.
        IO_OnTouchUp(1, 0, 0);
        GestureEvents::TearDown();
    }
};

TEST_F(TwoFingerGestures, FingersMovingApartPinchOutAndLiftingEndsThePinch)
{
    InputGame game({{EVENT_GESTURE, 64 + GESTURE_PINCH_START, 6}, {EVENT_GESTURE, 64 + GESTURE_PINCH_OUT, 8}});
    game.Make(0, 0);
    EXPECT_EQ(TwoFingerCodes(game, 0, [] {
                  IO_OnTouchDown(0, 100, 100);
                  IO_OnTouchDown(1, 200, 100);
              }),
              std::vector<int32_t>{});
    // Finger 1 moves 0.625 inch away from a still finger 0: a pinch starts at the end of the step.
    EXPECT_EQ(TwoFingerCodes(game, 20, [] { IO_OnTouchMove(1, 260, 100); }), std::vector<int32_t>{});
    EXPECT_EQ(TwoFingerCodes(game, 40, [] {}), std::vector<int32_t>{GESTURE_PINCH_START});
    // The fingers are at 100 and 260, so the midpoint is 180 and the distance 160, which becomes
    // the base of the scale.
    EXPECT_EQ(LastMapValue("rawmidpointX"), 180);
    EXPECT_EQ(LastMapValue("relativescale"), 1);
    EXPECT_EQ(LastMapValue("touch2"), 1);
    // The distance grows to 340 - 100 = 240, which is 1.5 times both the starting distance and
    // that of the step before, so the two scales agree.
    const Step apart = At(game, 60, [] { IO_OnTouchMove(1, 340, 100); });
    EXPECT_EQ(apart.logged, Values{8});
    EXPECT_NEAR(LastMapValue("relativescale"), 240.0 / 160.0, 1e-5);
    EXPECT_NEAR(LastMapValue("absolutescale"), 240.0 / 160.0, 1e-5);
    EXPECT_EQ(TwoFingerCodes(game, 80, [] { IO_OnTouchMove(1, 220, 100); }), std::vector<int32_t>{GESTURE_PINCH_IN});
    EXPECT_NEAR(LastMapValue("absolutescale"), 120.0 / 160.0, 1e-5);
    EXPECT_EQ(TwoFingerCodes(game, 100, [] {}), std::vector<int32_t>{}) << "no move, no event";
    EXPECT_EQ(TwoFingerCodes(game, 120, [] { IO_OnTouchUp(1, 220, 100); }), std::vector<int32_t>{GESTURE_PINCH_END});
    EXPECT_EQ(LastMapValue("absolutescale"), 1);
}

// Finger 1 circling finger 0 at 100 pixels, as a window point.
std::pair<int32_t, int32_t> OnTheCircle(int degrees)
{
    // Rounding to whole pixels shifts the angle a little: 2 degrees gives (200, 103).
    const double radians = degrees * 3.14159265358979 / 180.0;
    return {static_cast<int32_t>(std::lround(100 + 100 * std::cos(radians))),
            static_cast<int32_t>(std::lround(100 + 100 * std::sin(radians)))};
}

TEST_F(TwoFingerGestures, ALineTurningOverTheRotateTimeRotates)
{
    InputGame game({{EVENT_GESTURE, 64 + GESTURE_ROTATING, 11}});
    game.Make(0, 0);
    // 2 degrees every 40 ms: no pinch (the distance holds).
    const auto place = OnTheCircle;
    At(game, 0, [] {
        IO_OnTouchDown(0, 100, 100);
        IO_OnTouchDown(1, 200, 100);
    });
    std::vector<int32_t> codes;
    int ms = 0;
    for (int degrees = 2; degrees <= 12; degrees += 2) {
        ms += 40;
        const auto [x, y] = place(degrees);
        for (int32_t code : TwoFingerCodes(game, ms, [x = x, y = y] { IO_OnTouchMove(1, x, y); }))
            codes.push_back(code);
    }
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), GESTURE_ROTATE_START);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), GESTURE_PINCH_START), 0);
    const auto [x, y] = place(16);
    const Step turning = At(game, ms + 40, [x = x, y = y] { IO_OnTouchMove(1, x, y); });
    EXPECT_EQ(turning.logged, Values{11});
    // The line turned from 12 to 16 degrees; the tolerance absorbs the pixel rounding, and the
    // sign is not tested.
    EXPECT_NEAR(std::fabs(LastMapValue("relativeangle")), 4.0, 0.7);
    const double pivotX = LastMapValue("rawpivotX"), pivotY = LastMapValue("rawpivotY");
    EXPECT_GT(pivotX, 140);
    EXPECT_GT(pivotY, 100);
    // Finger 1 lifts at a distant point, (0, 0), and yet the pivot stays as it was and the
    // relative angle is 0, while the absolute angle is kept.
    EXPECT_EQ(TwoFingerCodes(game, ms + 80, [] { IO_OnTouchUp(1, 0, 0); }), std::vector<int32_t>{GESTURE_ROTATE_END});
    EXPECT_EQ(LastMapValue("relativeangle"), 0);
    EXPECT_EQ(LastMapValue("rawpivotX"), pivotX) << "the pivot is fixed at the start";
    EXPECT_EQ(LastMapValue("rawpivotY"), pivotY);
    EXPECT_NE(LastMapValue("absoluteangle"), 0);
}

// Steps 33 ms apart never land on the window's start (now - 160 ms): the turn counts once the
// histories reach past it, and not before.
TEST_F(TwoFingerGestures, ATurnRotatesOnceTheHistoriesCoverTheRotateTime)
{
    InputGame game({{EVENT_GESTURE, 64 + GESTURE_ROTATE_START, 10}});
    game.Make(0, 0);
    At(game, 0, [] {
        IO_OnTouchDown(0, 100, 100);
        IO_OnTouchDown(1, 200, 100);
    });
    std::vector<std::pair<int, int32_t>> starts; // (step, code)
    for (int step = 1; step <= 8; ++step) {
        // The turn is 3 degrees a step. At step 5 the window starts at 165 - 160 = 5 ms, after the
        // sample of 0 ms; at step 4 it would start at 132 - 160 = -28 ms, before any sample.
        const auto [x, y] = OnTheCircle(3 * step);
        for (int32_t code : TwoFingerCodes(game, 33 * step, [x = x, y = y] { IO_OnTouchMove(1, x, y); }))
            starts.emplace_back(step, code);
    }
    // Step 5 (165 ms) is the first whose walk reaches a sample older than 160 ms; the recogniser it
    // makes starts in step 6 and turns in the steps after.
    EXPECT_EQ(starts, (std::vector<std::pair<int, int32_t>>{
                          {6, GESTURE_ROTATE_START}, {7, GESTURE_ROTATING}, {8, GESTURE_ROTATING}}));
}

TEST_F(TwoFingerGestures, OneFingerAloneNeverPinchesOrRotates)
{
    InputGame game({{EVENT_GESTURE, 64 + GESTURE_PINCH_START, 6}, {EVENT_GESTURE, 64 + GESTURE_ROTATE_START, 10}});
    game.Make(0, 0);
    std::vector<int32_t> codes;
    At(game, 0, [] { IO_OnTouchDown(0, 100, 100); });
    for (int step = 1; step <= 10; ++step)
        for (int32_t code : TwoFingerCodes(game, step * 40, [step] { IO_OnTouchMove(0, 100 + step * 30, 100); }))
            codes.push_back(code);
    EXPECT_EQ(codes, std::vector<int32_t>{});
}
