// Error texts: headers by event, the long text and call stack of running code, the error box
// layout, the last error and the abort, the error console and the "Code Error" dialog's buttons.
#include "ErrorsTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_String.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Room/Room_Current.h"
#include "Host/Window/Clipboard.h"
#include "Host/Window/ErrorDialog.h"
#include "support/ChildProcess.h"
#include "support/InstanceGame.h"

#include <cstdlib>
#include <cstring>

using namespace errtest;

namespace {
// Leaves by an exception, so the call in the script never returns and the result cell is not
// written.
void RaiseBadThing(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    KKError("bad thing");
}

// The exception struct that Error_FormatRuntimeError throws for the message.
RValue FormatError(const char* message)
{
    // The value is copied inside the handler because the exception object may be gone once the
    // handler ends. The copy then belongs to the caller, who releases it with RValue_SetUndefined.
    try {
        Error_FormatRuntimeError(message, true, false);
    } catch (const KKZVLException& e) {
        RValue copy = Undefined();
        RValue_Copy(&copy, e.Value());
        return copy;
    }
    // Reached only when the call returned normally; the failure is recorded and the caller gets an
    // undefined value, which has no object to read members from.
    ADD_FAILURE() << "no exception thrown";
    return Undefined();
}

// Expects a value that holds an object, as pObj is used unchecked. A missing member and one that
// is no array both give an empty list, so an empty result does not tell them apart.
std::vector<std::string> StackTrace(const RValue& exception)
{
    std::vector<std::string> lines;
    RValue* cell = exception.pObj->FindProperty("stacktrace");
    if (cell == nullptr || RValue_Kind(*cell) != KIND_ARRAY)
        return lines;
    for (int32_t i = 0; i < cell->pArray->GetLength(); ++i)
        lines.push_back(Text(*cell->pArray->GetItem(i)));
    return lines;
}

// The real event context: the step event of object 5, in room 0; the game not ended.
class ErrorText : public ErrorsTest {
protected:
    // The real context is saved before it is replaced. The two display variables are removed so
    // that code asking for a dialog finds no display to open a window on; TearDown does not put
    // them back.
    void SetUp() override
    {
        ErrorsTest::SetUp();
        m_saved = Context();
        m_savedPending = Run_PendingRoom;
        SetContext(ErrorEventContext{EVENT_STEP, 0, 5, 0, false, nullptr});
        Run_PendingRoom = -1;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // The engine's globals are put back before the base class tears down its own state.
    void TearDown() override
    {
        SetContext(m_saved);
        Run_PendingRoom = m_savedPending;
        ErrorsTest::TearDown();
    }

    // The shader flag and shader name have no global behind them, so they are filled with false
    // and null.
    static ErrorEventContext Context()
    {
        return ErrorEventContext{
            g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject, Run_CurrentRoomIndex, false, nullptr};
    }
    // Sets the current event and room as the event dispatch and the room code do.
    static void SetContext(const ErrorEventContext& context)
    {
        // The shader fields of the context are not carried over. Shader headers are therefore
        // tested by passing the context directly.
        g_CurrentEventType = context.eventType;
        g_CurrentEventNumber = context.eventSubtype;
        g_CurrentEventObject = context.objectIndex;
        Run_CurrentRoomIndex = context.roomIndex;
    }

private:
    ErrorEventContext m_saved{};
    int32_t m_savedPending = -1;
};
} // namespace

// The 1 handed on is the action number seen in the expected texts. The buffer is large enough for
// the headers tested through here; cutting is tested with a buffer of its own.
std::string Header(const ErrorEventContext& context, const char* message)
{
    char header[256];
    Error_FormatHeader(context, message, 1, header, sizeof header);
    return header;
}

TEST_F(ErrorText, HeaderNamesWhereTheErrorHappened)
{
    // A game with timelines loaded: the moment's header names timeline 2.
    InstanceGame game;
    // Entry 2 is tl_intro, the name expected for the row whose object index is 2. With three
    // entries, a wrong index would give a different name.
    game.timelines = {TimeLineEntry{"tl_start", {}}, TimeLineEntry{"tl_loop", {}}, TimeLineEntry{"tl_intro", {}}};
    ASSERT_TRUE(game.Load());
    const std::string object = Object_GetName(5);
    // The room is added after the game is loaded, and its index goes into the first row, so the
    // name is looked up from a room that exists.
    Room_Init();
    const int32_t room = Room_Add();
    const std::string roomName = Room_GetName(room);
    ASSERT_EQ(roomName, "__newroom" + std::to_string(room));
    // The event type decides how the other fields are read. For -2 the room index names the room;
    // for 100000 the subtype is the time step and the object index is the time line; for an alarm
    // the subtype is the alarm's number.
    struct Case {
        ErrorEventContext context;
        std::string header;
    } cases[] = {
        {{-2, -1, -1, room, false, nullptr}, "FATAL ERROR in Room Creation Code for room " + roomName + "\n\n\nboom\n"},
        {{100000, 30, 2, 0, false, nullptr},
         "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom"},
        {{EVENT_STEP, 0, 5, 0, false, nullptr},
         "ERROR in\naction number 1\nof  Step Event0\nfor object " + object + ":\n\n\nboom"},
        {{EVENT_ALARM, 4, -1, 0, false, nullptr},
         "ERROR in\naction number 1\nof Alarm Event for alarm 4\nfor object " + std::string(Object_GetName(-1)) +
             ":\n\n\nboom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The same row is checked twice: first from the struct passed in, then from the engine's
        // globals through the thrown exception.
        EXPECT_EQ(Header(c.context, "boom"), c.header);
        // The running engine: the current event and room name where the error happened.
        SetContext(c.context);
        // Relies on SetContext just before it, since FormatError takes no context and the header
        // is built from the current event.
        RValue exception = FormatError("boom");
        ASSERT_EQ(RValue_Kind(exception), KIND_OBJECT);
        // Outside the interpreter the long text is the header and a line break.
        EXPECT_EQ(Member(exception, "longMessage"), c.header + "\n");
        EXPECT_EQ(Member(exception, "message"), "boom");
        EXPECT_EQ(Member(exception, "script"), "unknown");
        EXPECT_TRUE(StackTrace(exception).empty());
        RValue_SetUndefined(&exception);
    }
    // The rooms must last until here, as the headers above look up a room name.
    Room_Free();
}

TEST_F(ErrorText, ShaderCompilationHeadersNameTheShader)
{
    // The flag picks the wording, true for the fragment shader and false for the vertex shader. A
    // null shader name leaves its place blank instead of failing.
    struct Case {
        ErrorEventContext context;
        std::string header;
    } cases[] = {
        {{-1, 0, 0, 0, true, "sh_blur"},
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nboom\n"},
        {{-1, 0, 0, 0, false, "sh_flat"},
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_flat\n\n\nboom\n"},
        {{-1, 0, 0, 0, false, nullptr}, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: \n\n\nboom\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(Header(c.context, "boom"), c.header);
    }
    // Twenty bytes hold 19 characters and the terminating zero, which is why the expected text is
    // the first 19 characters of the header.
    char cut[20];
    Error_FormatHeader(cases[0].context, "boom", 1, cut, sizeof cut);
    EXPECT_EQ(std::string(cut), cases[0].header.substr(0, 19)) << "the header is cut to the buffer";
}

TEST_F(ErrorText, RunTimeErrorTextNamesPositionAndCallStack)
{
    const int32_t bad = BuiltinId("txt_bad_thing", RaiseBadThing, 0);
    // The script: line 1 "x = 1;", line 2 "raise();" where the error happens.
    static const char scriptSource[] = "x = 1;\nraise();\n";
    Asm script;
    script.Number(1).Popz();
    // Must be taken before the call is emitted, so that it is the position of the call itself.
    const int32_t callAt = script.Here();
    script.Call(bad, 0).Popz().Number(0).Ret();
    const int32_t scriptId = Script(script, "zvl_Script_raise", scriptSource, {0, 0, callAt, 7});
    // The event: line 1 "a = 2;", line 2 "raise_it();" calls the script.
    static const char eventSource[] = "a = 2;\nraise_it();\n";
    Asm event;
    event.Number(2).Popz();
    const int32_t eventCall = event.Here();
    event.Call(scriptId, 0).Popz().Number(0).Ret();
    CCode* code = Code(event, "zvl_Object_obj_hero_Step_2", eventSource, {0, 0, eventCall, 7});

    RValue exception = Undefined();
    try {
        Run(code);
        ADD_FAILURE() << "the error should have left the interpreter";
    } catch (const KKZVLException& e) {
        // Copied so that the checks below can run after the handler has ended.
        RValue_Copy(&exception, e.Value());
    }
    ASSERT_EQ(RValue_Kind(exception), KIND_OBJECT);
    const std::string object = Object_GetName(5);
    EXPECT_EQ(Member(exception, "longMessage"), "ERROR in\naction number 2\nof  Step Event0\nfor object " + object +
                                                    ":\n\n\nbad thing\n at zvl_Script_raise (line 2) - raise();\n");
    EXPECT_EQ(Member(exception, "script"), "zvl_Script_raise");
    RValue* line = exception.pObj->FindProperty("line");
    ASSERT_NE(line, nullptr);
    // The line is stored as a number, so it is compared as a double.
    EXPECT_EQ(line->val, 2.0);
    // Innermost first. That entry has no source text, which the long message already shows, while
    // the calling level carries its own.
    const std::vector<std::string> expected = {"zvl_Script_raise (line 2)",
                                               "zvl_Object_obj_hero_Step_2 (line 2) - raise_it();"};
    EXPECT_EQ(StackTrace(exception), expected);
    RValue_SetUndefined(&exception);
}

// Texts whose line table names their file ("#line" after the first line): each level reads
// "code (file:line)", and the action number still comes from the event's code name.
TEST_F(ErrorText, LevelsWhoseLinesNameAFileShowCodeFileAndLine)
{
    const int32_t bad = BuiltinId("txt_bad_thing", RaiseBadThing, 0);
    static const char scriptSource[] = "\n;#line scripts.zasm 0\nx = 1;\nraise();\n";
    const int32_t scriptLine2 = static_cast<int32_t>(std::strlen("\n;#line scripts.zasm 0\nx = 1;\n"));
    Asm script;
    script.Number(1).Popz();
    const int32_t callAt = script.Here();
    script.Call(bad, 0).Popz().Number(0).Ret();
    const int32_t scriptId = Script(script, "zvl_Script_raise", scriptSource, {0, 0, callAt, scriptLine2});
    static const char eventSource[] = "\n;#line main.zasm 0\na = 2;\nraise_it();\n";
    // Measured separately because the file name is shorter: the offset is 27 here, not 30.
    const int32_t eventLine2 = static_cast<int32_t>(std::strlen("\n;#line main.zasm 0\na = 2;\n"));
    Asm event;
    event.Number(2).Popz();
    const int32_t eventCall = event.Here();
    event.Call(scriptId, 0).Popz().Number(0).Ret();
    CCode* code = Code(event, "zvl_Object_obj_hero_Step_2", eventSource, {0, 0, eventCall, eventLine2});
    try {
        Run(code);
        FAIL() << "the error should have left the interpreter";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "longMessage"),
                  "ERROR in\naction number 2\nof  Step Event0\nfor object " + std::string(Object_GetName(5)) +
                      ":\n\n\nbad thing\n at zvl_Script_raise (scripts.zasm:2) - raise();\n");
        const std::vector<std::string> expected = {"zvl_Script_raise (scripts.zasm:2)",
                                                   "zvl_Object_obj_hero_Step_2 (main.zasm:2) - raise_it();"};
        // The two levels name different files, which shows that the file is looked up in each
        // level's own text.
        EXPECT_EQ(StackTrace(*e.Value()), expected);
    }
}

// Without a table there is no line to find: the long message names just the script, the innermost
// stack entry shows line -1 and the outer one only its name. The code name "zvl_Main" ends in no
// number, and the action number is 1.
TEST_F(ErrorText, CodeWithoutLineTableIsNamedOnly)
{
    const int32_t bad = BuiltinId("txt_bad_thing", RaiseBadThing, 0);
    Asm script;
    script.Call(bad, 0).Popz().Number(0).Ret();
    const int32_t scriptId = Script(script, "zvl_Script_plain");
    Asm event;
    event.Call(scriptId, 0).Popz().Number(0).Ret();
    CCode* code = Code(event, "zvl_Main");
    try {
        Run(code);
        FAIL() << "the error should have left the interpreter";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "longMessage"), "ERROR in\naction number 1\nof  Step Event0\nfor object " +
                                                         std::string(Object_GetName(5)) +
                                                         ":\n\n\nbad thing\nat zvl_Script_plain\n");
        const std::vector<std::string> expected = {"zvl_Script_plain (line -1)", "zvl_Main"};
        EXPECT_EQ(StackTrace(*e.Value()), expected);
    }
}

TEST_F(ErrorText, LongMessageIsCutTo1023Characters)
{
    const std::string message(2000, 'm');
    try {
        // Passed through "%s" so that the message is an argument and not the format itself.
        KKError("%s", message.c_str());
        FAIL() << "KKError should throw";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), std::string(1023, 'm'));
    }
    try {
        // Takes the finished text without formatting and must cut it at the same length as
        // KKError.
        KKErrorText(message.c_str());
        FAIL() << "KKErrorText should throw";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), std::string(1023, 'm'));
    }
}

TEST_F(ErrorText, ShowKeepsTheLastErrorPrintsItAndAbortsOnce)
{
    g_ShowErrorDialogs = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Error_Show("first\nerror", true);
    EXPECT_EQ(Run_PendingRoom, -400) << "the game ends at the next room change";
    // Reset by hand so that a second request to end the game would show up as -400 again.
    Run_PendingRoom = -1;
    // The first error is still aborting the game, so this one is neither printed nor kept: the
    // last error checked below is still the first.
    Error_Show("second", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: first\nerror\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(g_pLastError, nullptr);
    EXPECT_STREQ(g_pLastError->m_pText, "first\nerror");
    // A count of one means that the global is the sole holder, so replacing the last error later
    // can release it.
    EXPECT_EQ(g_pLastError->m_refCount, 1u);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_TRUE(g_ErrorAborted);
    EXPECT_EQ(Run_PendingRoom, -1) << "a second error does not end the game again";

    // A new game in the same process shows errors again; the last error is replaced.
    Error_ResetAborted();
    testing::internal::CaptureStdout();
    Error_Show("third", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: third\n");
    EXPECT_STREQ(g_pLastError->m_pText, "third");
    EXPECT_EQ(Run_PendingRoom, -400);
}

TEST_F(ErrorText, BoxIsShownOnlyWhileErrorMessagesAreOn)
{
    g_Headless = false;
    // Starts with canContinue set, so that finding it false later proves that the request was
    // written.
    g_ErrorBoxRequest = ErrorBoxRequest{nullptr, true};
    g_ShowErrorDialogs = false;
    testing::internal::CaptureStdout();
    Error_Show("hidden", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: hidden\n") << "printed, though no box is shown";
    EXPECT_EQ(g_ErrorBoxRequest.text, nullptr);
    EXPECT_STREQ(g_pLastError->m_pText, "hidden");

    // The hidden error also aborted the game; without the reset the next one would not be shown
    // and no box would be requested.
    Error_ResetAborted();
    g_ShowErrorDialogs = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Error_Show("shown", true);
    const std::string console = testing::internal::GetCapturedStdout();
    // Ends the capture and drops the text, since what goes to standard error is not part of this
    // test.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(g_ErrorBoxRequest.text, nullptr);
    // The box text opens with a line break and a rule of 43 underscores. None of this may appear
    // in the console output checked below.
    const std::string laid = "\r\n" + std::string(43, '_') + "\r\nshown";
    EXPECT_EQ(g_ErrorBoxRequest.text, laid);
    EXPECT_FALSE(g_ErrorBoxRequest.canContinue);
    EXPECT_EQ(console, "ERROR!!! :: shown\n") << "the output gets the text once, without the box's layout";
}

// The report goes whole, after "ERROR!!! :: ", to the output console: standard output and its log,
// where tools that run the game read it; nothing goes to standard error. While errors are
// suppressed nothing is printed, though the error is still kept.
TEST_F(ErrorText, OutputConsoleGetsTheWholeReportUnlessQuiet)
{
    TempDir temp;
    const std::string log = (temp.Path() / "output.log").string();
    // The setting keeps a bare pointer into the string, so it is set back to null before the
    // string goes out of scope.
    g_ConsoleSettings.outputFile = log.c_str();
    g_ConsoleSettings.outputEnabled = true;
    g_ShowErrorDialogs = false;
    const std::string row(92, '#');
    const std::string report = row + "\nERROR in\naction number 1\n\nthe message\n" + row + "\nstep (line 3)\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Error_Show(report.c_str(), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: " + report + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadText(log), "ERROR!!! :: " + report + "\n");

    Error_ResetAborted();
    // Suppression differs from an abort in progress: the error is not printed, but it does replace
    // the last error. The abort is reset first so that suppression alone explains the silence.
    g_ErrorsSuppressed = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Error_Show("quiet", true);
    // Turned off right after the call, before any check, so that it does not reach beyond the one
    // error it is meant for.
    g_ErrorsSuppressed = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The log still holds the first report alone, so the suppressed error added nothing to it.
    EXPECT_EQ(ReadText(log), "ERROR!!! :: " + report + "\n");
    EXPECT_STREQ(g_pLastError->m_pText, "quiet");
    g_ConsoleSettings.outputFile = nullptr;
    g_ConsoleSettings.outputEnabled = false;
}

TEST_F(ErrorText, BoxLayoutMakesOneBreakPerLineBreakAndExpandsTabs)
{
    // Put before every laid-out text, whatever the text is.
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    // Two break characters in a row make one break, even "\n\n", so a blank line disappears. A tab
    // becomes seven spaces wherever it stands: the row of 40 tabs gives 280 spaces, which needs a
    // buffer much longer than the input.
    struct Case {
        const char* text;
        std::string laid;
    } cases[] = {
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\n\rtwo", "one\r\ntwo"},
        {"one\n\ntwo", "one\r\ntwo"},
        {"one\rtwo\nthree", "one\r\ntwo\r\nthree"},
        {"a\tb", "a       b"},
        {"end\n", "end\r\n"},
        {"", ""},
        {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", std::string(280, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char* laid = Error_LayoutBoxText(c.text);
        ASSERT_NE(laid, nullptr);
        EXPECT_EQ(laid, rule + c.laid);
        // The laid-out text is a new block from the tracked allocator and belongs to the caller.
        MemoryManager::Free(laid);
    }
}

TEST_F(ErrorText, ConnectedDebuggerTakesTheBox)
{
    // Connected, with no server left to serve: the pause loop gives up at once.
    g_DebugLink.connected = true;
    // Starts at a value other than -1, so that the change made by the box call can be seen.
    g_DebugLink.stepMode = 1;
    g_ErrorBoxRequest = ErrorBoxRequest{nullptr, false};
    EXPECT_FALSE(Error_ShowBox("a\r\nb", true));
    EXPECT_EQ(g_ErrorBoxRequest.text, nullptr) << "no dialog while the debugger is connected";
    EXPECT_TRUE(g_DebugLink.paused) << "the game holds in the pause loop";
    EXPECT_EQ(g_DebugLink.stepMode, -1) << "a step in progress is given up";
    EXPECT_EQ(g_DebugLink.pendingErrorText, nullptr) << "the pending error lasts only while paused";
    // Comes last because the checks above read the link's state.
    Debug_Shutdown();
}

// Press gives -1 while the dialog stays open, 0 to go on with the game and 1 to abort it.
TEST_F(ErrorText, DialogButtons)
{
    // A known text to start from, so that the later check shows that Copy replaced it.
    host::SetClipboardText("before");
    host::ErrorDialog fatal("the text", false);
    EXPECT_EQ(fatal.Press(host::kErrorDialogIgnore), -1) << "no Ignore while the game cannot continue";
    EXPECT_EQ(fatal.Press(host::kErrorDialogCopy), -1);
    EXPECT_EQ(host::ClipboardText(), "the text");
    EXPECT_EQ(fatal.Press(host::kErrorDialogAbort), 1);

    // This dialog allows the game to continue, so Ignore closes it with 0, where the first dialog
    // answered -1.
    host::ErrorDialog cleared("other text", true);
    EXPECT_EQ(cleared.Press(host::kErrorDialogClear), -1);
    EXPECT_EQ(cleared.Shown(), " ");
    EXPECT_EQ(cleared.Press(host::kErrorDialogCopy), -1);
    EXPECT_EQ(host::ClipboardText(), "the text") << "Copy after Clear copies nothing";
    EXPECT_EQ(cleared.Press(host::kErrorDialogIgnore), 0);
    // A button number the dialog does not know changes nothing and leaves it open.
    EXPECT_EQ(cleared.Press(12345), -1);
}

TEST_F(ErrorText, ErrorConsoleGrowsAndCutsLongPieces)
{
    TErrStreamConsole console;
    ASSERT_NE(console.m_pText, nullptr);
    // The twelve pieces below total 120000 characters, more than this first capacity, so the
    // buffer has to grow along the way.
    EXPECT_EQ(console.m_capacity, 102400u);
    EXPECT_STREQ(console.m_pText, "");
    const std::string piece(10000, 'p');
    for (int i = 0; i < 12; ++i)
        console.Output("%s", piece.c_str());
    EXPECT_EQ(std::strlen(console.m_pText), 120000u);
    // Strictly greater, because the terminating zero needs room beyond the 120000 characters.
    EXPECT_GT(console.m_capacity, 120000u);
    const std::string longPiece(20000, 'q');
    console.Output("%s|", longPiece.c_str());
    // One call adds at most 16383 characters. The piece formats to 20001, so its end is lost,
    // including the closing bar, and the last character kept is a q.
    EXPECT_EQ(std::strlen(console.m_pText), 120000u + 16383u);
    EXPECT_EQ(console.m_pText[120000 + 16382], 'q');
}
