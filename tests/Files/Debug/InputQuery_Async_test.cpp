// Asynchronous dialogs: posting answers, the event maps they become, one dialog on screen at a
// time, and the dialog program's answers (a fake "zenity" on the PATH).
#include "Files/Code/Code_Function.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Zorvane_CommandLine.h"
#include "support/AsyncEventGame.h"
#include "support/ChildProcess.h"
#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
using Values = std::map<std::string, std::string>;

// Checks how asynchronous dialogs travel from request to game event, and how modal ones return
// their answer. A dialog call queues a request and returns its id; an answer, posted directly or
// produced by pumping the dialog, makes the request ready, and HTTP_AsyncPass turns it into an
// event that the tests read back from AsyncLog. This fixture forbids real dialogs, so a pumped one
// answers as cancelled. ZenityDialogs allows them again and puts a scripted program first on the
// PATH to supply the answers.
class AsyncDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        m_headless = g_NoFileDialog;
        g_NoFileDialog = true;
    }
    // Runs after the test body's local AsyncEventGame has been destroyed. The dialog on screen is
    // closed before the requests are freed, so it has no chance to answer one that is gone.
    void TearDown() override
    {
        Dialog_CloseAsync();
        Async_FreeAllRequests();
        g_NoFileDialog = m_headless;
        // The game's built-ins go, so later tests find the table as they left it.
        Function_Free();
    }

    // Pumps the shown dialog until the request is ready (at most a minute), then runs the pass.
    static void AnswerAndDeliver(int32_t id)
    {
        // Ids have to be passed in the order they were queued. A later dialog is not shown until
        // the earlier answer is delivered, so waiting for it first would use up the whole minute.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            Dialog_PumpAsync();
            const HTTP_REQ_CONTEXT* request = Async_FindRequest(id);
            // A missing request also ends the wait: there is nothing left to wait for, and
            // Delivered then reports the absent event.
            if (request == nullptr || request->state == HTTP_STATE_READY)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "dialog " << id << " never answered";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        HTTP_AsyncPass();
    }

    // Finds the first logged event whose "id" matches and returns a copy of its values. Without a
    // match it records a failure and returns an empty map, so the caller's comparison fails as
    // well instead of crashing.
    static Values Delivered(int32_t id)
    {
        for (const AsyncLogEntry& entry : AsyncLog())
            if (entry.values.count("id") != 0 && entry.values.at("id") == std::to_string(id)) {
                // Text, question, message and login dialogs are all expected under this one
                // subtype.
                EXPECT_EQ(entry.subtype, 63);
                return entry.values;
            }
        ADD_FAILURE() << "no event for dialog " << id;
        return {};
    }

private:
    bool m_headless = false;
};

// Logged values are text. Numbers such as the id stand bare, while strings carry their own quotes,
// as in "\"12.5\"".
std::string Id(int32_t id)
{
    return std::to_string(id);
}
} // namespace

TEST_F(AsyncDialogs, PostedAnswersBecomeTheEventMaps)
{
    AsyncEventGame g;
    // The steps are plain function pointers, so the lambdas can capture nothing; the id made by
    // queue is handed to post as an argument.
    struct Case {
        const char* label;
        int32_t (*queue)();
        void (*post)(int32_t id);
        Values expected; // without "id"
    };
    // For a login, the number posted is the position of the # that ends the name, so other # signs
    // survive: 3 with "a#b#c#d" gives "a#b" and "c#d". The status is that number plus one (2
    // becomes 3), but 0 stays 0. An empty name therefore has the same status as a cancelled login,
    // and only the password tells them apart. For text, "many" is no number and gives value 0.
    const Case cases[] = {
        {"number",
         [] { return Dialog_GetStringAsync("c", "how many?", "5"); },
         [](int32_t id) { Dialog_PostResult(id, 1, "12.5"); },
         {{"result", "\"12.5\""}, {"value", "12.5"}, {"status", "1"}}},
        {"letters",
         [] { return Dialog_GetStringAsync("c", "how many?", ""); },
         [](int32_t id) { Dialog_PostResult(id, 1, "many"); },
         {{"result", "\"many\""}, {"value", "0"}, {"status", "1"}}},
        {"question yes",
         [] { return Dialog_ShowQuestionAsync("c", "sure?"); },
         [](int32_t id) { Dialog_PostResult(id, 1, "1"); },
         {{"result", "\"1\""}, {"value", "1"}, {"status", "1"}}},
        {"question no",
         [] { return Dialog_ShowQuestionAsync("c", "sure?"); },
         [](int32_t id) { Dialog_PostResult(id, 0, ""); },
         {{"result", "\"\""}, {"value", "0"}, {"status", "0"}}},
        {"message",
         [] { return Dialog_ShowMessageAsync("c", "hello"); },
         [](int32_t id) { Dialog_PostResult(id, 1, "OK"); },
         {{"status", "1"}}},
        {"login",
         [] { return Dialog_GetLoginAsync("", ""); },
         [](int32_t id) { Dialog_PostLoginResult(id, 2, "ab#cd"); },
         {{"username", "\"ab\""}, {"password", "\"cd\""}, {"status", "3"}}},
        {"login name with #",
         [] { return Dialog_GetLoginAsync("", ""); },
         [](int32_t id) { Dialog_PostLoginResult(id, 3, "a#b#c#d"); },
         {{"username", "\"a#b\""}, {"password", "\"c#d\""}, {"status", "4"}}},
        {"login without a name",
         [] { return Dialog_GetLoginAsync("", ""); },
         [](int32_t id) { Dialog_PostLoginResult(id, 0, "#cd"); },
         {{"username", "\"\""}, {"password", "\"cd\""}, {"status", "0"}}},
        {"login cancelled",
         [] { return Dialog_GetLoginAsync("me", "secret"); },
         [](int32_t id) { Dialog_PostLoginResult(id, 0, ""); },
         {{"username", "\"\""}, {"password", "\"\""}, {"status", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AsyncLog().clear();
        const int32_t id = c.queue();
        // No pump comes first: a request accepts its answer even though its dialog was never
        // shown.
        c.post(id);
        HTTP_AsyncPass();
        Values expected = c.expected;
        expected["id"] = Id(id);
        // Whole maps are compared, so an extra key fails too; a message must carry nothing but id
        // and status.
        EXPECT_EQ(Delivered(id), expected);
        // Delivery also removes the request.
        EXPECT_EQ(Async_FindRequest(id), nullptr);
    }
}

TEST_F(AsyncDialogs, AnAnswerForAnIdNoLongerWaitingIsDropped)
{
    AsyncEventGame g;
    const int32_t id = Dialog_ShowMessageAsync("c", "once");
    Dialog_PostResult(id, 1, "OK");
    HTTP_AsyncPass();
    ASSERT_EQ(AsyncLog().size(), 1u);
    // The id was valid until the pass above delivered it. Both kinds of post are tried on it, then
    // an id that was never issued.
    Dialog_PostResult(id, 1, "OK");
    Dialog_PostLoginResult(id, 2, "ab#cd");
    Dialog_PostResult(-5, 1, "OK");
    HTTP_AsyncPass();
    EXPECT_EQ(AsyncLog().size(), 1u);
    // The late posts must not have created requests of their own either.
    EXPECT_EQ(Async_FirstRequest(), nullptr);
}

TEST_F(AsyncDialogs, OneDialogIsShownAtATimeOldestFirst)
{
    AsyncEventGame g;
    const int32_t ids[] = {Dialog_ShowMessageAsync("c", "one"), Dialog_ShowMessageAsync("c", "two"),
                           Dialog_ShowMessageAsync("c", "three")};
    // Ids are handed out consecutively, which gives the queue order a visible number.
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[0] + 2);
    for (int32_t turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        AsyncLog().clear();
        // Without a dialog to show, the one on screen answers as cancelled at the next pump; the
        // next is shown only once that answer has been delivered.
        Dialog_PumpAsync();
        Dialog_PumpAsync();
        // Two pumps have shown and answered the current dialog, yet the later ones must still be
        // waiting in their starting state.
        for (int32_t later = turn + 1; later < 3; ++later)
            EXPECT_EQ(Async_FindRequest(ids[later])->state, HTTP_STATE_STARTED);
        HTTP_AsyncPass();
        ASSERT_EQ(AsyncLog().size(), 1u);
        EXPECT_EQ(AsyncLog()[0].values, (Values{{"id", Id(ids[turn])}, {"status", "0"}}));
    }
    // With the queue empty, another pump and pass add nothing: the log still holds the single
    // entry of the last turn.
    Dialog_PumpAsync();
    HTTP_AsyncPass();
    EXPECT_EQ(AsyncLog().size(), 1u);
}

// The default texts "me" and "secret" must not leak into a cancelled answer, which comes back with
// empty strings. The log is not cleared between the three dialogs, so each event can be looked up
// afterwards.
TEST_F(AsyncDialogs, WithoutADialogEveryKindAnswersAsCancelled)
{
    AsyncEventGame g;
    const int32_t text = Dialog_GetStringAsync("c", "name?", "me");
    const int32_t question = Dialog_ShowQuestionAsync("c", "sure?");
    const int32_t login = Dialog_GetLoginAsync("me", "secret");
    testing::internal::CaptureStdout();
    for (int32_t id : {text, question, login})
        AnswerAndDeliver(id);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no dialog ended, so none reports";
    EXPECT_EQ(Delivered(text), (Values{{"id", Id(text)}, {"result", "\"\""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(Delivered(question), (Values{{"id", Id(question)}, {"result", "\"\""}, {"value", "0"}, {"status", "0"}}));
    EXPECT_EQ(Delivered(login),
              (Values{{"id", Id(login)}, {"username", "\"\""}, {"password", "\"\""}, {"status", "0"}}));
}

// A fake dialog program that records its arguments, one a line (the whole list appears at once, so
// a test that reads it while the program runs never sees part of it), writes the chosen answer and
// a line feed, and exits with the chosen code.
class ZenityDialogs : public AsyncDialogs {
protected:
    void SetUp() override
    {
        // The base goes first because it saves the old flag and then sets it to true. Called after
        // the next line, it would save the wrong value and forbid dialogs again.
        AsyncDialogs::SetUp();
        g_NoFileDialog = false;
        const std::filesystem::path program = m_dir.Path() / "zenity";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement. A file still open for writing could not be executed.
        std::ofstream(program) << "#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZV_FAKE_ARGS.part\"\n"
                                  "mv \"$ZV_FAKE_ARGS.part\" \"$ZV_FAKE_ARGS\"\n"
                                  "printf '%s\\n' \"$ZV_FAKE_OUTPUT\"\n"
                                  "exit \"$ZV_FAKE_EXIT\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // The test directory comes first so that the fake is found before an installed zenity. The
        // system directories stay because the script needs mv.
        m_env.Set("PATH", (m_dir.Path().string() + ":/usr/bin:/bin").c_str());
        // The script opens no display, so this one does not have to exist.
        m_env.Set("DISPLAY", ":99");
        m_env.Set("ZV_FAKE_ARGS", (m_dir.Path() / "args").c_str());
    }

    // The script inherits these variables when it is launched, so they must be set before the
    // dialog is shown. Exit code 0 stands for an accepted dialog and 1 for a cancelled one.
    void Answer(const char* output, int exitCode)
    {
        m_env.Set("ZV_FAKE_OUTPUT", output);
        m_env.Set("ZV_FAKE_EXIT", std::to_string(exitCode).c_str());
    }

    // Returns an empty list while the file does not exist. An argument containing a line feed
    // would come back as two entries.
    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_dir.Path() / "args");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    // Members are destroyed in reverse order, so m_env goes before the directory its PATH names.
    TempDir m_dir{"zv_zenity"};
    EnvOverride m_env;
};

// Spaces, $( ), backquotes and | would be split or acted on if a shell read the command line. Here
// each text must arrive whole and unchanged in one argument. The line feed the script adds to its
// output must not appear in the result.
TEST_F(ZenityDialogs, TextsReachTheProgramAsArgumentsOfTheirOwn)
{
    AsyncEventGame g;
    Answer("12.5", 0);
    const int32_t id = Dialog_GetStringAsync("My Game", "How many? $(touch x); `id`", "5 | cat");
    AnswerAndDeliver(id);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--entry", "--title=My Game", "--text=How many? $(touch x); `id`",
                                                     "--entry-text=5 | cat"}));
    EXPECT_EQ(Delivered(id), (Values{{"id", Id(id)}, {"result", "\"12.5\""}, {"value", "12.5"}, {"status", "1"}}));
}

TEST_F(ZenityDialogs, AnswersOfEachKind)
{
    AsyncEventGame g;
    struct Case {
        const char* label;
        int32_t (*queue)();
        const char* output;
        int exitCode;
        Values expected; // without "id"
        std::string console;
    };
    // Name and password are split at the 0x1F character, so | and # can be typed in either field;
    // "a|b#c" has 5 characters and gives status 6. The literals are broken after \x1f because a
    // hex escape takes every hex digit that follows, and "\x1fcd" would be read as one character.
    // Only the questions print a console line.
    const Case cases[] = {
        {"entry cancelled",
         [] { return Dialog_GetStringAsync("c", "p", "d"); },
         "",
         1,
         {{"result", "\"\""}, {"value", "0"}, {"status", "0"}},
         ""},
        {"question yes",
         [] { return Dialog_ShowQuestionAsync("c", "sure?"); },
         "",
         0,
         {{"result", "\"1\""}, {"value", "1"}, {"status", "1"}},
         "Finished dialog - IDOK\n"},
        {"question no",
         [] { return Dialog_ShowQuestionAsync("c", "sure?"); },
         "",
         1,
         {{"result", "\"\""}, {"value", "0"}, {"status", "0"}},
         "Finished dialog - IDCANCEL\n"},
        {"message", [] { return Dialog_ShowMessageAsync("c", "hello"); }, "", 0, {{"status", "1"}}, ""},
        {"message closed", [] { return Dialog_ShowMessageAsync("c", "hello"); }, "", 1, {{"status", "0"}}, ""},
        {"login",
         [] { return Dialog_GetLoginAsync("", ""); },
         "ab\x1f" "cd",
         0,
         {{"username", "\"ab\""}, {"password", "\"cd\""}, {"status", "3"}},
         ""},
        {"login fields with | and #",
         [] { return Dialog_GetLoginAsync("", ""); },
         "a|b#c\x1f" "p|w#",
         0,
         {{"username", "\"a|b#c\""}, {"password", "\"p|w#\""}, {"status", "6"}},
         ""},
        {"login without a name",
         [] { return Dialog_GetLoginAsync("", ""); },
         "\x1f" "pw",
         0,
         {{"username", "\"\""}, {"password", "\"pw\""}, {"status", "0"}},
         ""},
        {"login cancelled",
         [] { return Dialog_GetLoginAsync("", ""); },
         "",
         1,
         {{"username", "\"\""}, {"password", "\"\""}, {"status", "0"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AsyncLog().clear();
        Answer(c.output, c.exitCode);
        const int32_t id = c.queue();
        // Capturing starts after the request is queued, so just the text printed while answering
        // and delivering is compared.
        testing::internal::CaptureStdout();
        AnswerAndDeliver(id);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
        Values expected = c.expected;
        expected["id"] = Id(id);
        EXPECT_EQ(Delivered(id), expected);
    }
    Answer("", 0);
    Dialog_GetLoginAsync("me", "secret");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Arguments().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--forms", "--title=Login", "--add-entry=Username",
                                                     "--add-password=Password", "--separator=\x1f"}));
}

TEST_F(ZenityDialogs, EnteredTextKeepsWhatTheDialogCanHold)
{
    AsyncEventGame g;
    // Here count is a number of pieces, not bytes, since a piece may be a character of several
    // bytes.
    auto repeat = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    struct Case {
        const char* label;
        std::string typed;
        std::string kept;
    };
    // Two limits apply, 4,097 UTF-16 units and 8,193 bytes, and a character is never cut. ASCII
    // meets the first at 4,097 letters. Of 4,097 two-byte characters, 4,096 fit, since the last
    // would end at byte 8,194. A four-byte character counts as two units, so 2,048 of them take
    // 4,096 units and 8,192 bytes, and one more would break both limits.
    const Case cases[] = {
        {"short", "abc", "abc"},
        {"ASCII past 4,097 units", repeat("a", 5000), repeat("a", 4097)},
        {"two-byte characters past 8,193 bytes", repeat("\xC3\xA9", 4097), repeat("\xC3\xA9", 4096)},
        {"four-byte characters take two units", repeat("\xF0\x9F\x98\x80", 3000), repeat("\xF0\x9F\x98\x80", 2048)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AsyncLog().clear();
        Answer(c.typed.c_str(), 0);
        const int32_t id = Dialog_GetStringAsync("c", "p", "");
        AnswerAndDeliver(id);
        // A missing key would yield an empty string, which cannot match because the expected text
        // always has its quotes.
        EXPECT_EQ(Delivered(id)["result"], "\"" + c.kept + "\"");
    }
}

// The modal calls wait for the program and return its answer directly, so no AsyncEventGame,
// request or event pass is involved.
TEST_F(ZenityDialogs, ModalDialogsUseTheSameProgram)
{
    Answer("typed", 0);
    std::string answer = "before";
    EXPECT_TRUE(Dialog_InputQuery("My Game", "name?", "me", &answer));
    EXPECT_EQ(answer, "typed");
    EXPECT_EQ(Arguments(), (std::vector<std::string>{"--entry", "--title=My Game", "--text=name?", "--entry-text=me"}));
    // The program still prints a text here, but exit code 1 makes the call return false and leave
    // the caller's string as it was.
    Answer("ignored", 1);
    EXPECT_FALSE(Dialog_InputQuery("My Game", "name?", "me", &answer));
    EXPECT_EQ(answer, "typed");

    // A modal question returns true for exit code 0 and prints the same console lines as the
    // asynchronous one.
    for (int exitCode : {0, 1}) {
        SCOPED_TRACE(exitCode);
        Answer("", exitCode);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Dialog_ShowQuestion("My Game", "sure?"), exitCode == 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  exitCode == 0 ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    }
}
