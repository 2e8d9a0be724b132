// The interaction family through the registry: key tests, clearing, remapping, virtual keys and
// the dialogs, which a headless run answers at once as cancelled.
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Function/Kiko_Functions.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Zorvane_CommandLine.h"
#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
// A dialog that waited for a player would never return: a minute, far past what a busy machine
// takes to answer without one, tells the two apart.
constexpr auto kAnswerBound = std::chrono::seconds(60);

// Key and button events sent through the IO_On functions are read by the tests after an IO_Update,
// so they send the events first, update once and then ask the built-ins. The registry, the input
// state and the dialog flag are all process-wide, which is why both ends of the fixture reset
// them.
class Interaction : public testing::Test {
protected:
    void SetUp() override
    {
        // Empties the registry first, so only the functions registered below can be found,
        // whatever ran before.
        Function_Free();
        InitInteractionFunctions();
        InitVirtualKeyFunctions();
        VirtualKey_Init();
        IO_ResetState();
        IO_Update();
        // The process's own setting is kept for TearDown, because one test turns the flag off
        // again to go the other way round.
        m_headless = g_NoFileDialog;
        g_NoFileDialog = true;
    }
    void TearDown() override
    {
        g_NoFileDialog = m_headless;
        IO_ResetState();
        IO_Update();
        VirtualKey_Free();
        Function_Free();
    }
    // Stands for a call that must succeed with a number. Its checks do not stop the test, so a
    // wrong kind is reported under the function's name and the caller's comparison still runs.
    static double Number(const char* name, std::vector<BuiltinArg> args = {})
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.errors.empty()) << name;
        EXPECT_EQ(call.Kind(), KIND_NUMBER) << name;
        return call.Number();
    }
    bool m_headless = false;
};
} // namespace

TEST_F(Interaction, KeyChecksKnowNoKeyAndAnyKey)
{
    struct Case {
        const char* name;
        int key;
        double nothingHeld;
        double aJustPressed;
    };
    // The same table is run twice, first with nothing held and then just after A goes down. Key 0
    // asks for no key and key 1 for any key, so their answers swap between the runs; -1 and 256
    // lie outside the keys and answer 0. For the released check key 0 stays 1 in both runs, as
    // pressing A releases nothing.
    const Case cases[] = {
        {"keyboard_check", 0, 1, 0},           {"keyboard_check", 1, 0, 1},
        {"keyboard_check", 'A', 0, 1},         {"keyboard_check", 'B', 0, 0},
        {"keyboard_check", -1, 0, 0},          {"keyboard_check", 256, 0, 0},
        {"keyboard_check_pressed", 0, 1, 0},   {"keyboard_check_pressed", 1, 0, 1},
        {"keyboard_check_pressed", 'A', 0, 1}, {"keyboard_check_pressed", 256, 0, 0},
        {"keyboard_check_released", 0, 1, 1},  {"keyboard_check_released", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
        EXPECT_EQ(Number(c.name, {c.key}), c.nothingHeld);
    }
    IO_OnKeyDown('A', false);
    // The press shows in the checks after this update, and both as held and as just pressed.
    IO_Update();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
        EXPECT_EQ(Number(c.name, {c.key}), c.aJustPressed);
    }
}

TEST_F(Interaction, ClearingAndRemapping)
{
    // Two keys and two buttons go down so that clearing one can be seen to leave the other.
    IO_OnKeyDown('A', false);
    IO_OnKeyDown('B', false);
    IO_OnMouseButtonDown(1, 0, 0);
    IO_OnMouseButtonDown(3, 0, 0);
    IO_OnMouseWheelUp();
    IO_Update();
    EXPECT_EQ(Number("mouse_wheel_up"), 1.0);
    EXPECT_EQ(Number("mouse_wheel_down"), 0.0);
    CallBuiltin("keyboard_clear", {'A'});
    EXPECT_FALSE(IO_Key_Down('A'));
    EXPECT_TRUE(IO_Key_Down('B'));
    CallBuiltin("mouse_clear", {3});
    EXPECT_EQ(IO_Button_Down(3, 0), 0);
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    // Button 1 survived the clearing of button 3; with -1 in place of a button number it goes too.
    CallBuiltin("mouse_clear", {-1});
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    CallBuiltin("io_clear");
    EXPECT_FALSE(IO_Key_Down('B'));
    // No release was ever sent for B, so a second update shows that the clear dropped the key
    // itself and did not just hide it until the next frame.
    IO_Update();
    EXPECT_FALSE(IO_Key_Down('B'));
    EXPECT_EQ(IO_Button_Down(1, 0), 0);

    // The map is applied to what the player presses: with A mapped to Z, a press of A is seen as
    // Z. A key past the table, such as 300, maps to itself, and after the unset A is A again.
    CallBuiltin("keyboard_set_map", {'A', 'Z'});
    EXPECT_EQ(Number("keyboard_get_map", {'A'}), 'Z');
    EXPECT_EQ(Number("keyboard_get_map", {300}), 300);
    IO_OnKeyDown('A', false);
    IO_Update();
    EXPECT_EQ(Number("keyboard_check", {'Z'}), 1.0);
    CallBuiltin("keyboard_unset_map");
    EXPECT_EQ(Number("keyboard_get_map", {'A'}), 'A');
}

TEST_F(Interaction, HeadlessDialogsAnswerAtOnceAsCancelled)
{
    // Something has to be held before the dialog opens, or the checks that it cleared the input
    // would pass on their own.
    IO_OnKeyDown('A', false);
    IO_OnMouseButtonDown(1, 0, 0);
    IO_Update();
    const auto start = std::chrono::steady_clock::now();

    BuiltinCall message = CallBuiltin("show_message", {"one#two"});
    EXPECT_TRUE(message.errors.empty());
    EXPECT_EQ(message.Kind(), KIND_UNDEFINED);
    EXPECT_FALSE(IO_Key_Down('A')) << "a modal dialog ends with the input cleared";
    EXPECT_EQ(IO_Button_Down(1, 0), 0);

    EXPECT_EQ(Number("show_question", {"sure?"}), 0.0);
    // Cancelling is told to the script in different ways: get_integer gives undefined and not its
    // default of 5, while get_string and the file dialogs give an empty string and not the default
    // text.
    BuiltinCall integer = CallBuiltin("get_integer", {"how many?", 5});
    EXPECT_EQ(integer.Kind(), KIND_UNDEFINED) << "a cancelled get_integer leaves the result undefined";
    BuiltinCall text = CallBuiltin("get_string", {"name?", "me"});
    EXPECT_EQ(text.Kind(), KIND_STRING);
    EXPECT_EQ(text.Text(), "");
    for (const char* name : {"get_open_filename", "get_save_filename"}) {
        BuiltinCall picked = CallBuiltin(name, {"Text|*.txt", "a.txt"});
        EXPECT_EQ(picked.Text(), "") << name;
    }
    BuiltinCall pickedExt = CallBuiltin("get_open_filename_ext", {"Text|*.txt", "a.txt", "/tmp", "Pick"});
    EXPECT_EQ(pickedExt.Text(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAnswerBound);

    // Not a cancelled dialog but a function without support: it answers 0 and says so on the
    // console, without raising an error.
    BuiltinCall info = CallBuiltin("load_info", {"x"});
    EXPECT_EQ(info.Number(), 0.0);
    EXPECT_EQ(info.console, std::vector<std::string>{"load_info(str) not supported"});
}

TEST_F(Interaction, WithoutADisplayDialogsAnswerAtOnceToo)
{
    // With the flag off, the missing display is the only thing left that can make the dialogs
    // answer at once. TearDown puts the flag back.
    g_NoFileDialog = false;
    ScopedNoDisplay headless;
    IO_OnKeyDown('A', false);
    IO_Update();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CallBuiltin("show_message", {"hello"}).errors.empty());
    EXPECT_EQ(Number("show_question", {"sure?"}), 0.0);
    EXPECT_EQ(CallBuiltin("get_integer", {"how many?", 5}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("get_string", {"name?", "me"}).Text(), "");
    EXPECT_EQ(CallBuiltin("get_save_filename", {"Text|*.txt", "a.txt"}).Text(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAnswerBound);
    EXPECT_FALSE(IO_Key_Down('A'));
}

// Consecutive ids; the two that show a text clear the input as the modal ones do.
TEST_F(Interaction, AsynchronousDialogsReturnTheirRequestIdAtOnce)
{
    // Read and not assumed, since earlier tests in the process may have used up ids. It is the id
    // the next request will get: if it is 7, the five calls below return 7 to 11.
    const int32_t first = AsyncRequest_CurrentId();
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        bool clearsInput;
    };
    const Case cases[] = {
        {"show_message_async", {"hello#world"}, true},  {"show_question_async", {"sure?"}, true},
        {"get_integer_async", {"how many?", 5}, false}, {"get_string_async", {"name?", "me"}, false},
        {"get_login_async", {"me", "secret"}, false},
    };
    int32_t expected = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pressed again in every round, because the two dialogs that show a text clear the key and
        // the following case needs it held.
        IO_OnKeyDown('A', false);
        IO_Update();
        EXPECT_EQ(Number(c.name, c.args), expected++);
        EXPECT_EQ(IO_Key_Down('A'), !c.clearsInput);
    }
    // The requests of the loop were never answered. The dialogs are closed before the requests are
    // freed, so that none is left for a later test.
    Dialog_CloseAsync();
    Async_FreeAllRequests();
}

TEST_F(Interaction, ShowErrorRaisesTheTextAsItIs)
{
    // The percent signs must come through unchanged, which shows that the text is not used as a
    // format string. Only a part is searched for, so the error may carry more text around it.
    BuiltinCall call = CallBuiltin("show_error", {"100% wrong %s", 1});
    ASSERT_EQ(call.errors.size(), 1u);
    EXPECT_NE(call.errors[0].find("100% wrong %s"), std::string::npos) << call.errors[0];
}

TEST_F(Interaction, VirtualKeyHandles)
{
    // Handles count from 1 and slots from 0, so handle 1 is slot 0 below. The call takes a
    // position and a size, but the slot keeps edges: 10 + 30 gives right 40 and 20 + 40 gives
    // bottom 60.
    EXPECT_EQ(Number("virtual_key_add", {10, 20, 30, 40, 'K'}), 1.0);
    const VirtualKey* key = VirtualKey_Get(0);
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->flags, VIRTUAL_KEY_IN_USE);
    CallBuiltin("virtual_key_show", {1});
    EXPECT_EQ(key->flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_SHOWN);
    CallBuiltin("Kiko_HideVirtualKey", {1});
    EXPECT_EQ(key->flags, VIRTUAL_KEY_IN_USE);
    CallBuiltin("virtual_key_delete", {1});
    EXPECT_EQ(Number("virtual_key_add", {0, 0, 1, 1, 'K'}), 1.0) << "a deleted handle is reused";
    // Starts at 1 because the reused handle already fills one slot. After the loop the table is
    // full and the next add answers -1 instead of a handle.
    for (int i = 1; i < VIRTUAL_KEY_COUNT; ++i)
        Number("virtual_key_add", {0, 0, 1, 1, 'K'});
    EXPECT_EQ(Number("virtual_key_add", {0, 0, 1, 1, 'K'}), -1.0);
    // Every slot is in use by now, so these handles are refused for their range and not for naming
    // a free key.
    for (int handle : {0, 129}) {
        for (const char* name : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete"}) {
            BuiltinCall call = CallBuiltin(name, {handle});
            ASSERT_EQ(call.errors.size(), 1u) << name << " " << handle;
            EXPECT_NE(call.errors[0].find("Illegal virtual key handle"), std::string::npos);
        }
    }
}

// Runs without the fixture, because the game version decides which functions are registered and
// the registry has to be built twice, once for each version.
TEST(GestureSettingsBuiltins, SettersAndGettersForNewerGames)
{
    Function_Free();
    InitInteractionFunctions();
    int32_t id = -1;
    EXPECT_FALSE(Function_Find("gesture_drag_time", &id)) << "older games have no gesture functions";
    Function_Free();
    // Has to be set before the functions are registered again; the first registration, at version
    // 0, left the gesture functions out.
    g_GameMajorVersion = 2;
    InitInteractionFunctions();
    const GestureSettings defaults = g_GestureSettings;
    struct Case {
        const char* setter;
        BuiltinArg value;
        const char* getter;
        double expected;
    };
    // Times are given in seconds and kept in whole microseconds: 0.0000015 is 1.5 microseconds, is
    // stored as 1 and reads back as 0.000001. That row has to stay the last one to set the drag
    // time, since the stored field is checked after the loop.
    const Case cases[] = {
        {"gesture_drag_time", 0.25, "gesture_get_drag_time", 0.25},
        {"gesture_drag_time", 0.0000015, "gesture_get_drag_time", 0.000001},
        {"gesture_double_tap_time", 0.5, "gesture_get_double_tap_time", 0.5},
        {"gesture_rotate_time", 1, "gesture_get_rotate_time", 1},
        {"gesture_drag_distance", 0.5, "gesture_get_drag_distance", 0.5},
        {"gesture_flick_speed", 3, "gesture_get_flick_speed", 3},
        {"gesture_double_tap_distance", 0.25, "gesture_get_double_tap_distance", 0.25},
        {"gesture_pinch_distance", 0.75, "gesture_get_pinch_distance", 0.75},
        {"gesture_pinch_angle_towards", 30, "gesture_get_pinch_angle_towards", 30},
        {"gesture_pinch_angle_away", 60, "gesture_get_pinch_angle_away", 60},
        {"gesture_rotate_angle", -2, "gesture_get_rotate_angle", -2},
        {"gesture_tap_count", 0, "gesture_get_tap_count", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        BuiltinCall set = CallBuiltin(c.setter, {c.value});
        EXPECT_TRUE(set.errors.empty());
        EXPECT_EQ(set.Kind(), KIND_UNDEFINED);
        EXPECT_DOUBLE_EQ(CallBuiltin(c.getter).Number(), c.expected);
    }
    EXPECT_EQ(g_GestureSettings.dragTime, 1);
    // The settings and the version are global, so both go back; a version left at 2 would give
    // later tests the functions of newer games.
    g_GestureSettings = defaults;
    g_GameMajorVersion = 0;
    Function_Free();
}
