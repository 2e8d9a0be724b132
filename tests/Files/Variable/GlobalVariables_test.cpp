/*
 * Reads and writes built-in global variables by name and checks their kinds, conversions, limits
 * and side effects. Many tests also look at the state behind a variable, such as g_GameGlobals,
 * Run_PendingRoom or the fields of the current room, to show that both agree. Several are tables
 * of name, value written and value read back. Much of that state is global, so tests that replace
 * the script arguments or clear the current room put them back.
 */
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_GlobalPaths.h"
#include "VariableTestSupport.h"
#include "Zorvane_CommandLine.h"
#include "multiplayer/Rollback_Functions.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using GlobalVariables = BuiltInTable;

TEST_F(GlobalVariables, ArgumentsOfTheRunningScript)
{
    RValue args[2] = {Num(4), Str("two")};
    // The arguments live in globals and args is a local array, so the old pointer must return
    // before this function ends.
    RValue* savedArgs = g_pArgs;
    const int32_t savedCount = g_ArgCount;
    g_pArgs = args;
    g_ArgCount = 2;
    EXPECT_EQ(ReadNumber("argument_count"), 2);
    EXPECT_EQ(ReadNumber("argument", nullptr, 0), 4);
    EXPECT_EQ(ReadNumber("argument0"), 4);
    EXPECT_EQ(ReadText("argument1"), "two");
    // Naming a missing argument directly reads as undefined, while the indexed form below fails
    // with an error for the same position.
    RValue missing = Read("argument2");
    EXPECT_EQ(missing.kind & KIND_MASK, uint32_t(KIND_UNDEFINED));
    {
        ErrorLog log;
        // 2 is the first index past the two arguments, -1 lies below the range, and INT32_MIN is
        // what the tables further down pass for a variable used without an index.
        for (int32_t index : {2, -1, INT32_MIN}) {
            bool ok = true;
            Read("argument", nullptr, index, &ok);
            EXPECT_FALSE(ok);
        }
        ASSERT_EQ(ErrorLog::Texts().size(), 3u);
        EXPECT_EQ(ErrorLog::Texts()[0], "illegal access of argument, argument is not provided to script");
    }
    // The indexed and the numbered names reach the same slot, so a write through one is read back
    // through the other, in both directions.
    EXPECT_TRUE(WriteGlobal("argument", Num(9), 1));
    EXPECT_EQ(ReadNumber("argument1"), 9);
    EXPECT_TRUE(WriteGlobal("argument0", Num(7)));
    EXPECT_EQ(ReadNumber("argument", nullptr, 0), 7);
    // A write past the given arguments has nowhere to go and leaves them as they are.
    EXPECT_TRUE(WriteGlobal("argument5", Num(1)));
    EXPECT_EQ(g_ArgCount, 2);
    g_pArgs = savedArgs;
    g_ArgCount = savedCount;
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
}

TEST_F(GlobalVariables, SpecialValuesHaveTheirKinds)
{
    RValue nan = Read("NaN");
    EXPECT_EQ(nan.kind & KIND_MASK, uint32_t(KIND_NUMBER));
    EXPECT_TRUE(nan.val != nan.val);
    // Many bit patterns are NaN and pass the comparison above; the bits are checked so that it is
    // exactly this one.
    EXPECT_EQ(static_cast<uint64_t>(nan.v64), 0x7FF8000000000000ull);
    EXPECT_TRUE(std::isinf(ReadNumber("infinity")));
    RValue null = Read("pointer_null");
    EXPECT_EQ(null.kind & KIND_MASK, uint32_t(KIND_PTR));
    EXPECT_EQ(null.v64, 0);
    RValue invalid = Read("pointer_invalid");
    EXPECT_EQ(invalid.kind & KIND_MASK, uint32_t(KIND_PTR));
    EXPECT_EQ(invalid.v64, -1);
    EXPECT_EQ(Read("undefined").kind & KIND_MASK, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(ReadNumber("application_surface"), -17899859);
    EXPECT_EQ(ReadNumber("font_texture_page_size"), 1024);
    EXPECT_EQ(ReadNumber("event_action"), 0);
    EXPECT_EQ(ReadNumber("transition_steps"), 0);
    EXPECT_EQ(ReadNumber("os_browser"), -1);
    InitRollbackVariables();
    RValue frame = Read("rollback_confirmed_frame");
    EXPECT_EQ(frame.kind & KIND_MASK, uint32_t(KIND_INT64));
    EXPECT_EQ(frame.v64, -1);
    EXPECT_EQ(Read("rollback_game_running").kind & KIND_MASK, uint32_t(KIND_BOOL));
}

TEST_F(GlobalVariables, GameValuesRoundTrip)
{
    // Conversions differ by name. Score rounds halves to the even neighbour, so 10.5 gives 10 and
    // 11.5 gives 12, while font_texture_page_size drops the fraction. At exactly 0.5 show_score
    // turns false but error_occurred turns true. Row order matters for keyboard_key: 300 is not
    // accepted, so the 65 from the row before is still read, whereas keyboard_lastkey takes 300.
    const struct {
        const char* name;
        double write;
        double read;
    } cases[] = {
        {"score", 10.5, 10},
        {"score", 11.5, 12},
        {"cursor_sprite", 3, 3},
        {"show_score", 0.5, 0},
        {"show_lives", 1.5, 1},
        {"show_health", -2, 0},
        {"error_occurred", 0.5, 1},
        {"error_occurred", 0.49, 0},
        {"transition_kind", 5, 0},
        {"mouse_button", 2.6, 3},
        {"keyboard_key", 65, 65},
        {"keyboard_key", 300, 65},
        {"keyboard_lastkey", 300, 300},
        {"font_texture_page_size", 2048.7, 2048},
        {"health", 55.5, 55.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + std::to_string(c.write));
        ASSERT_TRUE(WriteGlobal(c.name, Num(c.write)));
        EXPECT_DOUBLE_EQ(ReadNumber(c.name), c.read);
    }
    EXPECT_TRUE(g_GameGlobals.showScoreWritten);
}

TEST_F(GlobalVariables, TransitionKindIsReportedAndCleared)
{
    std::vector<std::string> errors;
    std::vector<std::string> console;
    {
        BuiltinCapture capture(&errors, &console);
        ASSERT_TRUE(WriteGlobal("transition_kind", Num(3)));
    }
    EXPECT_EQ(ReadNumber("transition_kind"), 0);
    EXPECT_EQ(console, std::vector<std::string>{"BUG: Room transitions don't function well - setting to 0 - look at "
                                                "Variable_BuiltIn SV_TransitionKind() ."});
}

TEST_F(GlobalVariables, CaptionsShareTheirStrings)
{
    RValue caption = Str("Score: ");
    ASSERT_TRUE(WriteGlobal("caption_score", caption));
    RValue read = Read("caption_score");
    // Compares pointers, not text: reading hands out the very string the globals hold, without a
    // copy.
    EXPECT_EQ(read.pRefString, g_GameGlobals.captionScore);
    EXPECT_STREQ(read.pRefString->m_pText, "Score: ");
    RValue_Free(&read);
    // A value that is not a string removes the caption; the null pointer then reads as an empty
    // text.
    ASSERT_TRUE(WriteGlobal("caption_score", Num(1)));
    EXPECT_EQ(g_GameGlobals.captionScore, nullptr);
    EXPECT_EQ(ReadText("caption_score"), "");
    ASSERT_TRUE(WriteGlobal("error_last", Str("bad")));
    EXPECT_EQ(ReadText("error_last"), "bad");
}

TEST_F(GlobalVariables, ErrorStateIsTheOneTheErrorDisplayKeeps)
{
    const bool showDialogs = g_ShowErrorDialogs;
    g_ShowErrorDialogs = false;
    ASSERT_TRUE(WriteGlobal("error_occurred", Num(0)));
    testing::internal::CaptureStdout();
    Error_Show("shown error", true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadText("error_last"), "shown error");
    EXPECT_EQ(ReadNumber("error_occurred"), 1);

    // What a script assigns is what the display holds, sharing the assigned text.
    RValue text = Str("from a script");
    ASSERT_TRUE(WriteGlobal("error_last", text));
    EXPECT_EQ(g_pLastError, text.pRefString);
    ASSERT_TRUE(WriteGlobal("error_occurred", Num(0)));
    EXPECT_FALSE(g_ErrorOccurred);

    Error_ResetAborted();
    g_ShowErrorDialogs = showDialogs;
    Run_PendingRoom = -1;
}

TEST_F(GlobalVariables, KeyboardTextsKeepTheirLimits)
{
    // Two of the 2000 bytes become one code point, leaving 1999 code points. The limit counts code
    // points, so 1024 are kept: 2 bytes for the first and 1023 for the rest, 1025 in total. A
    // limit in bytes would give at most 1024.
    std::string typed(2000, 'a');
    typed.replace(0, 2, "\xC3\xA9"); // one two-byte code point first
    ASSERT_TRUE(WriteGlobal("keyboard_string", Str(typed.c_str())));
    const std::string kept = ReadText("keyboard_string");
    EXPECT_EQ(kept.size(), 1025u); // 1024 code points, the first two bytes long
    EXPECT_EQ(kept.substr(0, 2), "\xC3\xA9");
    ASSERT_TRUE(WriteGlobal("keyboard_string", Num(3)));
    EXPECT_EQ(ReadText("keyboard_string"), "");
    ASSERT_TRUE(WriteGlobal("keyboard_lastchar", Str("Q")));
    EXPECT_EQ(ReadText("keyboard_lastchar"), "Q");
    // Unlike keyboard_string, which a number empties, keyboard_lastchar ignores a number and keeps
    // its text.
    ASSERT_TRUE(WriteGlobal("keyboard_lastchar", Num(5)));
    EXPECT_EQ(ReadText("keyboard_lastchar"), "Q");
}

TEST_F(GlobalVariables, RoomValuesWithAndWithoutRoom)
{
    InstanceGame game;
    ObjectEntry a;
    a.name = "A";
    game.objects = {a};
    game.rooms = {RoomEntry{}, RoomEntry{}, RoomEntry{}, RoomEntry{}};
    game.roomOrder = {0, 1, 2, 3};
    ASSERT_TRUE(game.Load());
    CInstance* first = game.room->CreateInstanceDepth(0, 0, 0, 0);
    CInstance* second = game.room->CreateInstanceDepth(0, 0, 0, 0);
    EXPECT_EQ(ReadNumber("instance_count"), 2);
    EXPECT_EQ(ReadNumber("instance_id", nullptr, 0), first->m_id);
    EXPECT_EQ(ReadNumber("instance_id", nullptr, 1), second->m_id);
    // Positions run from 0 to instance_count - 1; outside them, above or below, the read gives -4.
    EXPECT_EQ(ReadNumber("instance_id", nullptr, 2), -4);
    EXPECT_EQ(ReadNumber("instance_id", nullptr, -1), -4);
    ASSERT_TRUE(WriteGlobal("room_persistent", Num(0.6)));
    EXPECT_TRUE(game.room->m_persistent);
    EXPECT_EQ(ReadNumber("room_persistent"), 1);
    {
        ErrorLog log;
        // 0.4 is above zero yet refused, so the check applies to the whole number it converts to,
        // which is 0.
        EXPECT_FALSE(WriteGlobal("room_speed", Num(0.4)));
        EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"Trying to set the room speed to a value <= 0."});
    }
    ASSERT_TRUE(WriteGlobal("room", Num(3.4)));
    EXPECT_EQ(Run_PendingRoom, 3);
    // Without a current room the fallbacks differ by variable: instance_count and view_current
    // read -1, instance_id -4, background_width and view_camera 0, and the caption an empty text.
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(ReadNumber("instance_count"), -1);
    EXPECT_EQ(ReadNumber("instance_id", nullptr, 0), -4);
    EXPECT_EQ(ReadNumber("background_x", nullptr, 9), -1);
    EXPECT_EQ(ReadNumber("background_width"), 0);
    EXPECT_EQ(ReadNumber("view_current"), -1);
    EXPECT_EQ(ReadNumber("view_camera"), 0);
    EXPECT_EQ(ReadText("room_caption"), "");
    Run_CurrentRoom = game.room;
}

// A game whose current room is a copy of the room at index 1 of a four-room game.
class LoadedRoom {
public:
    // Only background 3 and view 2 get values of their own, so a read that used a wrong index
    // would meet defaults instead. The outcome of loading goes into loaded, which a test must
    // check before using the room.
    LoadedRoom()
    {
        RoomEntry hall;
        hall.name = "hall";
        hall.caption = "The Hall";
        hall.width = 1024;
        hall.height = 768;
        hall.speed = 60;
        hall.persistent = true;
        hall.colour = 0x102030;
        hall.showColour = false;
        hall.flags = 1;
        hall.backgrounds[3].visible = true;
        hall.backgrounds[3].x = 12;
        hall.backgrounds[3].hspeed = 2;
        hall.views[2].visible = true;
        hall.views[2].xview = 40;
        hall.views[2].wport = 320;
        hall.views[2].object = 0;
        // Slot 2 is empty, which gives the tests a room number that does not exist. The order
        // differs from the numbering: room_first is 3 and room_last 0, so taking the lowest and
        // highest number would fail.
        game.rooms = {RoomEntry{}, hall, std::nullopt, RoomEntry{}};
        game.roomOrder = {3, 1, 0};
        loaded = game.Load();
        if (loaded)
            CRoom::CopyFrom(game.room, Room_Data(1), true, false);
    }
    InstanceGame game;
    bool loaded = false;
};

TEST_F(GlobalVariables, RoomSettingsReadTheLoadedRoom)
{
    LoadedRoom loaded;
    ASSERT_TRUE(loaded.loaded);
    // INT32_MIN marks a variable used without an index. The rows mix values set by LoadedRoom with
    // defaults of fields it leaves alone, such as view_hborder 32. view_wview with index 9 still
    // gives a width, 640, rather than an error.
    const struct {
        const char* name;
        int32_t index;
        double read;
    } cases[] = {
        {"room_first", INT32_MIN, 3},
        {"room_last", INT32_MIN, 0},
        {"room_width", INT32_MIN, 1024},
        {"room_height", INT32_MIN, 768},
        {"room_speed", INT32_MIN, 60},
        {"room_persistent", INT32_MIN, 1},
        {"background_color", INT32_MIN, 0x102030},
        {"background_colour", INT32_MIN, 0x102030},
        {"background_showcolor", INT32_MIN, 0},
        {"background_showcolour", INT32_MIN, 0},
        {"background_visible", 3, 1},
        {"background_visible", 0, 0},
        {"background_x", 3, 12},
        {"background_hspeed", 3, 2},
        {"background_index", 3, -1},
        {"background_htiled", 3, 1},
        {"background_xscale", 3, 1},
        {"background_alpha", 3, 1},
        {"background_blend", 3, 0xFFFFFF},
        {"background_width", 3, 0},
        {"background_height", 3, 0},
        {"view_enabled", INT32_MIN, 1},
        {"view_visible", 2, 1},
        {"view_xview", 2, 40},
        {"view_wport", 2, 320},
        {"view_object", 2, 0},
        {"view_wview", 9, 640},
        {"view_hborder", 2, 32},
        {"view_hspeed", 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "[" + std::to_string(c.index) + "]");
        EXPECT_DOUBLE_EQ(ReadNumber(c.name, nullptr, c.index), c.read);
    }
    EXPECT_EQ(ReadText("room_caption"), "The Hall");
}

TEST_F(GlobalVariables, RoomSettingsTakeWritesWithTheirConversions)
{
    LoadedRoom loaded;
    ASSERT_TRUE(loaded.loaded);
    // Many whole-number fields round halves to even: room_width takes 300.5 as 300 and 301.5 as
    // 302, view_vspeed 2.5 as 2. room_speed drops the fraction, 30.7 to 30. Flags are true above
    // 0.5, so 0.5 itself gives 0 and 0.6 gives 1. Positions, scales and angles keep their
    // fraction; the ones used here, such as 10.25, are exact in binary, so the comparison also
    // holds for values stored as float.
    const struct {
        const char* name;
        int32_t index;
        double write;
        double read;
    } cases[] = {
        {"room_width", INT32_MIN, 300.5, 300},
        {"room_width", INT32_MIN, 301.5, 302},
        {"room_height", INT32_MIN, 200.4, 200},
        {"room_speed", INT32_MIN, 30.7, 30},
        {"room_persistent", INT32_MIN, 0.5, 0},
        {"room_persistent", INT32_MIN, 1.5, 1},
        {"background_color", INT32_MIN, 255.6, 256},
        {"background_showcolour", INT32_MIN, 0.7, 1},
        {"background_visible", 5, 0.6, 1},
        {"background_foreground", 5, 1, 1},
        {"background_index", 5, 2.5, 2},
        {"background_x", 5, 10.25, 10.25},
        {"background_y", 9, -3.5, -3.5},
        {"background_vtiled", 5, 0.2, 0},
        {"background_xscale", 5, 2.5, 2.5},
        {"background_yscale", 5, 0.5, 0.5},
        {"background_hspeed", 5, 1.5, 1.5},
        {"background_vspeed", 5, -1.5, -1.5},
        {"background_blend", 5, 255.5, 256},
        {"background_alpha", 5, 0.25, 0.25},
        {"view_enabled", INT32_MIN, 0.4, 0},
        {"view_visible", 7, 0.9, 1},
        {"view_xview", 7, 12.5, 12.5},
        {"view_yview", 7, -8.25, -8.25},
        {"view_wview", 7, 320.5, 320.5},
        {"view_hview", 7, 240.5, 240.5},
        {"view_xport", 7, 10.6, 11},
        {"view_yport", 7, 10.4, 10},
        {"view_wport", 7, 100.5, 100},
        {"view_hport", 7, 101.5, 102},
        {"view_angle", 7, 45.5, 45.5},
        {"view_hborder", 7, 8.6, 9},
        {"view_vborder", 7, 8.4, 8},
        {"view_hspeed", 7, 3.5, 4},
        {"view_vspeed", 7, 2.5, 2},
        {"view_object", 7, 1.2, 1},
        {"view_surface_id", 7, 4, 4},
        {"view_camera", 7, 6.7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "[" + std::to_string(c.index) + "] <- " + std::to_string(c.write));
        ASSERT_TRUE(WriteGlobal(c.name, Num(c.write), c.index));
        EXPECT_DOUBLE_EQ(ReadNumber(c.name, nullptr, c.index), c.read);
    }
    CRoom* room = loaded.game.room;
    EXPECT_EQ(room->m_width, 302);
    EXPECT_EQ(room->m_speed, 30);
    EXPECT_TRUE(room->m_backgrounds[5].visible);
    // The table wrote background_y at index 9, which lies past the last background and landed in
    // entry 0.
    EXPECT_FLOAT_EQ(room->m_backgrounds[0].y, -3.5f);
    EXPECT_EQ(room->m_views[7].wport, 100);
    EXPECT_EQ(room->m_views[7].cameraId, 7);
}

TEST_F(GlobalVariables, RoomCaptionIsCopiedOrRemoved)
{
    LoadedRoom loaded;
    ASSERT_TRUE(loaded.loaded);
    ASSERT_TRUE(WriteGlobal("room_caption", Str("Cellar")));
    EXPECT_EQ(ReadText("room_caption"), "Cellar");
    ASSERT_STREQ(loaded.game.room->m_pCaption, "Cellar");
    ASSERT_TRUE(WriteGlobal("room_caption", Num(3)));
    EXPECT_EQ(loaded.game.room->m_pCaption, nullptr);
    EXPECT_EQ(ReadText("room_caption"), "");
}

TEST_F(GlobalVariables, RoomWritesWithoutRoomChangeNothing)
{
    LoadedRoom loaded;
    ASSERT_TRUE(loaded.loaded);
    // The writes below still report success although no room takes them, and the numbers read -1
    // afterwards. loaded.game.room keeps the room reachable, so it can be checked once it is
    // current again.
    Run_CurrentRoom = nullptr;
    for (const char* name : {"room_width", "room_speed", "background_x", "view_xport", "view_enabled"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteGlobal(name, Num(5)));
        EXPECT_EQ(ReadNumber(name), -1);
    }
    ASSERT_TRUE(WriteGlobal("room_caption", Str("x")));
    EXPECT_EQ(ReadText("room_caption"), "");
    Run_CurrentRoom = loaded.game.room;
    EXPECT_EQ(loaded.game.room->m_width, 1024);
    EXPECT_FLOAT_EQ(loaded.game.room->m_backgrounds[0].x, 0.0f);
    EXPECT_STREQ(loaded.game.room->m_pCaption, "The Hall");
}

TEST_F(GlobalVariables, RoomWriteGoesToAnExistingRoomOnly)
{
    LoadedRoom loaded;
    ASSERT_TRUE(loaded.loaded);
    ASSERT_TRUE(WriteGlobal("room", Num(0.6)));
    EXPECT_EQ(Run_PendingRoom, 1);
    ErrorLog log;
    // LoadedRoom left slot 2 empty. Such a write fails, reports the number and replaces the
    // pending room 1 with RUN_ROOM_EXIT.
    EXPECT_FALSE(WriteGlobal("room", Num(2)));
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"Unexisting room number: 2"});
    EXPECT_EQ(Run_PendingRoom, RUN_ROOM_EXIT);
}

TEST_F(GlobalVariables, LivesAndHealthRunTheirEventsOnTheCrossing)
{
    // Each event logs its own number, 6 or 9, so the log shows which events ran and in what order.
    InstanceGame game(ZasmLogEntry("no_lives", 6) + ZasmLogEntry("no_health", 9));
    ObjectEntry a;
    a.name = "A";
    a.events = {game.Event(EVENT_OTHER, 6, "no_lives"), game.Event(EVENT_OTHER, 9, "no_health")};
    game.objects = {a};
    ASSERT_TRUE(game.Load());
    game.room->CreateInstanceDepth(0, 0, 0, 0);
    // Starts above zero, so the next write crosses it and runs the event; the step from 0 to -1
    // starts at zero and adds nothing to the log.
    ASSERT_TRUE(WriteGlobal("lives", Num(3)));
    ASSERT_TRUE(WriteGlobal("lives", Num(0)));
    ASSERT_TRUE(WriteGlobal("lives", Num(-1)));
    EXPECT_EQ(TestLogValues(), std::vector<double>{6});
    // Nothing sets health first, so this counts as a crossing only because health already starts
    // above zero; -5 then adds nothing.
    ASSERT_TRUE(WriteGlobal("health", Num(0)));
    ASSERT_TRUE(WriteGlobal("health", Num(-5)));
    EXPECT_EQ(TestLogValues(), (std::vector<double>{6, 9}));
}

TEST_F(GlobalVariables, DirectoriesEndInASeparator)
{
    // A separator is added only when the path is not empty and does not already end in one, and a
    // backslash counts as one. A null path gives an empty string, not an undefined value.
    const struct {
        const char* path;
        const char* text;
    } cases[] = {{"/games/demo", "/games/demo/"},
                 {"/games/demo/", "/games/demo/"},
                 {"C:\\Games\\", "C:\\Games\\"},
                 {"", ""},
                 {nullptr, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        RValue out = Unset();
        Variable_SetPathString(&out, c.path);
        ASSERT_EQ(out.kind & KIND_MASK, uint32_t(KIND_STRING));
        EXPECT_STREQ(out.pRefString->m_pText, c.text);
        RValue_Free(&out);
    }
    // The directory is kept until freed: the second Init call below has no effect, and a new case
    // needs a Free first, or it would read the older directory.
    Variable_FreeWorkingDirectory();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Variable_InitWorkingDirectory("/games/demo/data.win");
    Variable_InitWorkingDirectory("/elsewhere/data.win");
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadText("working_directory"), "/games/demo/");
    Variable_FreeWorkingDirectory();
    // A bare file name has no directory part, so the text is empty and no separator is added.
    Variable_InitWorkingDirectory("data.win");
    EXPECT_EQ(ReadText("working_directory"), "");
    Variable_FreeWorkingDirectory();
    const std::string program = ReadText("program_directory");
    // The empty case must stop here, because back() on an empty string is undefined.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
}
