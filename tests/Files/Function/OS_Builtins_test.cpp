/*
 * Exercises the built-ins of the OS family by calling them by name and comparing the kind and
 * value of the result, the errors raised and the lines printed. Key state comes from a fake
 * keyboard, locale and opener lookup from overridden environment variables, and clipboard contents
 * are also set and read directly through the host layer. The pause event is state that outlives a
 * test, so its tests run it down before they measure. Address tests replace xdg-open with a small
 * shell script and read back what it was given.
 */
#include "Files/Function/OS_Builtins_Fixtures.h"
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"
#include "support/FakeKeyboard.h"

#include "Files/Function/Function_Misc.h"
#include "Files/Support/Support_OS.h"
#include "Host/Window/Clipboard.h"
#include "Host/Window/Keyboard.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
void SetClipboard(const char* text)
{
    host::SetClipboardText(text);
}

// Runs the pause event's update for the given number of frames, adding what it prints to console.
void UpdatePauseEvent(Texts* console, int frames = 1)
{
    // One capture spans the whole loop, so lines from successive frames are appended in frame
    // order. The first slot is for errors, which are not collected here.
    BuiltinCapture capture(nullptr, console);
    for (int frame = 0; frame < frames; ++frame)
        OS_UpdatePauseEvent();
}
} // namespace

TEST_F(OSBuiltins, RegistersEveryNameWithItsArgumentCount)
{
    const RegisteredBuiltins& rows = OSFamilyBuiltins();
    ExpectRegisteredWithTheirCounts(rows);
    // Comparing the totals also catches a built-in registered without a row in the list. That
    // works only while the function table holds this family alone.
    EXPECT_EQ(g_BuiltinFunctions.count, static_cast<int32_t>(rows.size()));
}

TEST_F(OSBuiltins, KeyboardCheckDirectAsksTheKeyboardNow)
{
    FakeKeyboard keyboard;
    // With nothing held, even key 1, which matches any key, answers 0.
    EXPECT_EQ(CallBuiltin("keyboard_check_direct", {1}).Number(), 0.0);
    keyboard.held = {65};
    struct Case {
        BuiltinArg key;
        double expected;
    };
    // Only 65 is held. Key 1 matches because some key is down, 65.9 is cut to 65 (rounding would
    // ask for 66 and answer 0), and the text "65" is converted to the number.
    const Case cases[] = {{1, 1.0}, {65, 1.0}, {66, 0.0}, {65.9, 1.0}, {"65", 1.0}};
    for (const Case& c : cases) {
        BuiltinCall call = CallBuiltin("keyboard_check_direct", {c.key});
        EXPECT_EQ(call.Number(), c.expected);
        EXPECT_TRUE(call.errors.empty());
    }
    // Keys below 8 do not count as "any key".
    keyboard.held = {2};
    EXPECT_EQ(CallBuiltin("keyboard_check_direct", {1}).Number(), 0.0);

    // Carrying the array kind is enough to fail the type check; the result is still the number 0,
    // so a script can go on comparing it.
    BuiltinCall wrong = CallBuiltin("keyboard_check_direct", {BuiltinArg::Raw(KIND_ARRAY)});
    EXPECT_EQ(wrong.Number(), 0.0);
    EXPECT_EQ(wrong.errors,
              Texts{"keyboard_check_direct argument 1 incorrect type (array) expecting a Number (KKGI32)"});
    // A wrong count leaves the result undefined, unlike the wrong type above, which yields a
    // number.
    BuiltinCall none = CallBuiltinWithCount("keyboard_check_direct", 0, {});
    EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(none.errors, Texts{"Illegal argument count"});
}

TEST_F(OSBuiltins, NumLockAndSynthesisedKeys)
{
    FakeKeyboard keyboard;
    EXPECT_EQ(CallBuiltin("keyboard_get_numlock").Number(), 0.0);
    // Asking for the state that is already set must send no key.
    EXPECT_EQ(CallBuiltin("keyboard_set_numlock", {0}).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(keyboard.sent.empty());
    CallBuiltin("keyboard_set_numlock", {1});
    using Sent = std::vector<std::pair<int, bool>>;
    // A change of state is a full stroke of key 0x90, down and then up.
    EXPECT_EQ(keyboard.sent, (Sent{{0x90, true}, {0x90, false}}));
    EXPECT_EQ(CallBuiltin("keyboard_get_numlock").Number(), 1.0);
    // Num lock is on already. Another stroke would switch it off again, so the list must stay at
    // the two entries of the first change.
    CallBuiltin("keyboard_set_numlock", {1});
    EXPECT_EQ(keyboard.sent.size(), 2u);

    // Forget the num lock strokes so that the next comparison sees only the two direct calls.
    keyboard.sent.clear();
    CallBuiltin("keyboard_key_press", {65});
    CallBuiltin("keyboard_key_release", {65});
    // Each of the two built-ins sends one half of a stroke; the caller has to pair them.
    EXPECT_EQ(keyboard.sent, (Sent{{65, true}, {65, false}}));
    BuiltinCall wrong = CallBuiltin("keyboard_set_numlock", {"on"});
    EXPECT_EQ(wrong.errors,
              Texts{"keyboard_set_numlock argument 1 incorrect type (string) expecting a Boolean (KKGB)"});
}

TEST_F(OSBuiltins, VirtualKeyboardAndFocus)
{
    FakeKeyboard keyboard;
    for (const char* name : {"keyboard_virtual_hide", "keyboard_virtual_status", "keyboard_virtual_height"}) {
        BuiltinCall call = CallBuiltin(name);
        // An undefined result alone would not prove that the name was found and run, hence the
        // separate check of called.
        EXPECT_TRUE(call.called) << name;
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED) << name;
    }
    EXPECT_EQ(CallBuiltin("keyboard_virtual_show", {1, 2, 3, 4}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("window_has_focus").Number(), 1.0);
    // The fake starts with focus, so the 1 above and the 0 below show that the answer follows the
    // window and is not fixed.
    keyboard.focus = false;
    EXPECT_EQ(CallBuiltin("window_has_focus").Number(), 0.0);
}

// The Misc family registers the clipboard built-ins.
TEST_F(OSBuiltins, ClipboardRoundTripsText)
{
    InitMiscFunctions();
    // The clipboard keeps its text between tests, so this one starts from a known empty state.
    SetClipboard("");
    EXPECT_EQ(CallBuiltin("clipboard_has_text").Number(), 0.0);
    EXPECT_EQ(CallBuiltin("clipboard_get_text").Text(), "");

    // The text mixes one-, two-, three- and four-byte UTF-8 sequences. Code that handled bytes
    // singly or dropped characters beyond 16 bits would not give back the same string.
    const char* text = "h\xC3\xA9llo \xE2\x98\x83 \xF0\x9F\x8E\xAE";
    EXPECT_EQ(CallBuiltin("clipboard_set_text", {text}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("clipboard_has_text").Number(), 1.0);
    EXPECT_EQ(CallBuiltin("clipboard_get_text").Text(), text);

    // Numbers go as their text; an empty text empties the clipboard.
    CallBuiltin("clipboard_set_text", {2.5});
    // The number 2.5 turns into text with two decimals.
    EXPECT_EQ(CallBuiltin("clipboard_get_text").Text(), "2.50");
    CallBuiltin("clipboard_set_text", {""});
    EXPECT_EQ(CallBuiltin("clipboard_has_text").Number(), 0.0);
    SetClipboard("kept");
}

TEST_F(OSBuiltins, ClipboardKeepsItsTextWhenTheArgumentHasNone)
{
    InitMiscFunctions();
    // The count is kept apart from the value because the last case passes a value but announces
    // zero arguments.
    struct Case {
        const char* label;
        int32_t argc;
        BuiltinArg value;
        Texts errors;
    };
    // The first case is a string whose text pointer is null. It raises no error and leaves the
    // clipboard alone, whereas the empty string in the test above does empty it.
    const Case cases[] = {
        {"string without text", 1, static_cast<const char*>(nullptr), {}},
        {"array",
         1,
         BuiltinArg::Raw(KIND_ARRAY),
         {"clipboard_set_text argument 1 incorrect type (array) expecting a String (KKGS)"}},
        {"undefined",
         1,
         BuiltinArg::Raw(KIND_UNDEFINED),
         {"clipboard_set_text argument 1 incorrect type (undefined) expecting a String (KKGS)"}},
        {"no argument", 0, "unused", {"Illegal argument count"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Refilled for each case, so that one case that did change the clipboard cannot affect the
        // next.
        SetClipboard("kept");
        BuiltinCall call = CallBuiltinWithCount("clipboard_set_text", c.argc, {c.value});
        // A call that stores nothing answers the number 0, while a successful one leaves its
        // result undefined.
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        EXPECT_EQ(call.Number(), 0.0);
        EXPECT_EQ(call.errors, c.errors);
        // Read from the host directly, so the check does not depend on clipboard_get_text.
        EXPECT_EQ(host::ClipboardText(), "kept");
    }
}

TEST_F(OSBuiltins, PauseEventLastsOneFrame)
{
    Texts console;
    // Two updates are enough to clear whatever an earlier test left: the first can turn a waiting
    // request into an active event, the second ends it.
    UpdatePauseEvent(&console, 2);
    // Drops the lines printed while clearing, which depend on what ran before.
    console.clear();
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 0.0);
    OS_RequestPauseEvent();
    // A request alone changes nothing yet; the next update makes the event active.
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 0.0);
    UpdatePauseEvent(&console);
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 1.0);
    UpdatePauseEvent(&console);
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 0.0);
    // Two updates, two changes, one line for each.
    EXPECT_EQ(console, (Texts{"Pause event has been registered for this frame", "Pause event has been unregistered"}));
}

TEST_F(OSBuiltins, PauseEventSetDirectlyHoldsUntilTheNextUpdate)
{
    Texts console;
    UpdatePauseEvent(&console, 2);
    console.clear();
    // Skips the waiting stage that a request goes through, so no "registered" line is printed for
    // it.
    OS_SetPauseEvent();
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 1.0) << "active at once, with no frame between";
    UpdatePauseEvent(&console);
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 0.0);
    EXPECT_EQ(console, Texts{"Pause event has been unregistered"});

    // A request waiting beside it keeps the event for the frame after.
    console.clear();
    OS_SetPauseEvent();
    OS_RequestPauseEvent();
    // The event is active and a request waits. This update ends the first and begins the second,
    // printing just the "registered" line, and os_is_paused stays 1 across it.
    UpdatePauseEvent(&console);
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 1.0);
    UpdatePauseEvent(&console);
    EXPECT_EQ(CallBuiltin("os_is_paused").Number(), 0.0);
    EXPECT_EQ(console, (Texts{"Pause event has been registered for this frame", "Pause event has been unregistered"}));
}

TEST_F(OSBuiltins, LanguageAndRegionOfTheUsersLocale)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    };
    // The part after the dot is dropped and the underscore splits language from region. The code
    // "nb" is reported as "no", and the locale "C", which names neither, gives "--" with an empty
    // region.
    const Case cases[] = {
        {"da_DK.UTF-8", "da", "DK"},
        {"cs_CZ", "cs", "CZ"},
        {"nb_NO.UTF-8", "no", "NO"},
        {"C", "--", ""},
    };
    EnvOverride env;
    // LC_ALL takes precedence over LANG, so a value inherited from the environment would hide
    // every case below.
    env.Set("LC_ALL", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Both getters have to look at the environment again after each change; an answer
        // remembered from the first case would fail the second.
        env.Set("LANG", c.locale);
        BuiltinCall language = CallBuiltin("os_get_language");
        BuiltinCall region = CallBuiltin("os_get_region");
        EXPECT_EQ(language.Text(), c.language);
        EXPECT_EQ(region.Text(), c.region);
    }
}

TEST_F(OSBuiltins, FixedAnswersOfThisPlatform)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        double expected;
    };
    // These calls succeed but have no effect to observe: the answers are constants, and
    // os_lock_orientation gives 0 for both 1 and 0.
    const std::vector<Case> cases = {
        {"Kiko_GetDevice", {}, -1.0},
        {"Kiko_GetCPUDetails", {}, 0.0},
        {"display_get_dpi_x", {}, 96.0},
        {"display_get_dpi_y", {}, 96.0},
        {"os_lock_orientation", {1}, 0.0},
        {"os_lock_orientation", {0}, 0.0},
        {"shop_leave_rating", {"a", "b", "c", "d"}, 0.0},
        {"os_set_orientation_lock", {1, 0}, 0.0},
        {"device_get_tilt_x", {}, 0.0},
        {"Kiko_GetTiltZ", {}, 0.0},
        {"device_is_keypad_open", {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call = CallBuiltin(c.name, c.args);
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        EXPECT_EQ(call.Number(), c.expected);
        EXPECT_TRUE(call.errors.empty());
    }
    // The answer does not depend on the address passed in.
    EXPECT_EQ(CallBuiltin("url_get_domain", {"https://example.org/page"}).Text(), "localhost");
    EXPECT_EQ(CallBuiltin("os_get_config").Text(), "Default");
    // Modes 0 to 2 answer a bool; any other mode is an error.
    EXPECT_EQ(CallBuiltin("os_is_network_connected").Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(CallBuiltin("os_is_network_connected", {2}).Kind(), uint32_t(KIND_BOOL));
    // The error comes with a false of kind bool, so the kind of the result is the same for good
    // and bad modes.
    BuiltinCall badMode = CallBuiltin("os_is_network_connected", {3});
    EXPECT_EQ(badMode.Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(badMode.Number(), 0.0);
    EXPECT_EQ(badMode.errors,
              Texts{"os_is_network_connected called with unsupported attempt_connection parameter (3)\n"});
    // The timer counts microseconds upwards.
    const double before = CallBuiltin("get_timer").Number();
    // The sleep lasts at least 2 ms, which gives the lower bound of 2000 microseconds. There is no
    // upper bound because the system may wake the thread later. Subtracting across the two names
    // also requires them to share one clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(CallBuiltin("Kiko_GetTimer").Number() - before, 2000.0);
    // Arguments that do not influence the answer are still checked for type. The message counts
    // from 1, so the array at index 1 is "argument 2".
    BuiltinCall rating = CallBuiltin("shop_leave_rating", {"a", BuiltinArg::Raw(KIND_ARRAY), "c", "d"});
    EXPECT_EQ(rating.errors, Texts{"shop_leave_rating argument 2 incorrect type (array) expecting a String (KKGS)"});
    BuiltinCall lock = CallBuiltin("os_lock_orientation", {BuiltinArg::Raw(KIND_UNDEFINED)});
    EXPECT_EQ(lock.errors,
              Texts{"os_lock_orientation argument 1 incorrect type (undefined) expecting a Number (KKGR)"});
}

TEST_F(OSBuiltins, AnalyticsParametersComeInNamedNumberPairs)
{
    struct Case {
        const char* label;
        std::vector<BuiltinArg> args;
        Texts errors;
    };
    const Texts malformed{"malformed analytics parameter must be string, number pair"};
    // After the name, arguments are taken two at a time. A last one without a partner is ignored,
    // a fault in the second pair is reported although the first was good, and a value of kind
    // int32 does not pass as a number.
    const std::vector<Case> cases = {
        {"name only", {"level_up"}, {}},
        {"one pair", {"level_up", "level", 3}, {}},
        {"odd argument left over", {"level_up", "level", 3, "spare"}, {}},
        {"number as text", {"level_up", "level", "3"}, malformed},
        {"name as number", {"level_up", 1, 3}, malformed},
        {"second pair malformed", {"level_up", "level", 3, "score", BuiltinArg::Raw(KIND_INT32, 5)}, malformed},
        {"nothing", {}, {"Illegal argument count"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BuiltinCall call = CallBuiltin("analytics_event_ext", c.args);
        // The kind is undefined with and without an error, so a script cannot tell a malformed
        // event from the result.
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(call.errors, c.errors);
    }
    EXPECT_TRUE(CallBuiltin("analytics_event", {"start"}).errors.empty());
}

// Addresses reach a stand-in opener found on the PATH, which records the one argument it gets.
class OSUrlOpen : public OSBuiltins {
protected:
    // Builds the opener but leaves PATH alone; each test sets PATH itself, since one needs the
    // opener and the other needs it absent.
    void SetUp() override
    {
        OSBuiltins::SetUp();
        m_bin = m_areas.root / "bin";
        fs::create_directories(m_bin);
        m_record = m_areas.root / "opened";
        std::ofstream script(m_bin / "xdg-open");
        // The script writes to a temporary name and then renames it. Opened() waits for the record
        // to exist, so writing it in place could let a half-written address be read. Using printf
        // '%s' adds no line end that would spoil the comparison.
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << m_record.string() << ".tmp'\nmv '" << m_record.string()
               << ".tmp' '" << m_record.string() << "'\n";
        // Flushes the script and closes the write handle; a file still open for writing cannot be
        // executed on Linux.
        script.close();
        // A file made by a stream has no execute permission, and without it the search along PATH
        // would pass over the script.
        chmod((m_bin / "xdg-open").c_str(), 0755);
    }

    // With the opener on the PATH: the address it was given, or nothing after a generous bound.
    std::optional<std::string> Opened()
    {
        // The opener is a separate process that may finish after the built-in has returned, hence
        // the wait. The steady clock keeps the limit independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(m_record)) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(m_record);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Removed so that the next call waits for its own record and cannot pick up this one.
        fs::remove(m_record);
        return text;
    }

    FileAreas m_areas;
    fs::path m_bin;
    // Exists from the moment the opener has finished until Opened() has read it.
    fs::path m_record;
    EnvOverride m_env;
};

TEST_F(OSUrlOpen, WebAddressesAndFilesOfTheGameReachTheBrowser)
{
    // The name notes.txt exists in both areas and readme.txt only among the game's files, so the
    // cases can tell which area was searched first.
    FileAreas::Write(m_areas.save / "notes.txt");
    FileAreas::Write(m_areas.game / "readme.txt");
    FileAreas::Write(m_areas.game / "notes.txt");
    m_env.Set("PATH", (m_bin.string() + ":/usr/bin:/bin").c_str());
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        std::string opened;
    };
    // In the first case the doubled slash after the host becomes one and the backslash becomes a
    // slash, while the "//" after the scheme stays. Window names and options are not handed on,
    // surrounding blanks are cut, and a bare file name turns into "file:" plus its full path.
    const std::vector<Case> cases = {
        {"url_open", {"https://example.com//a\\b"}, "https://example.com/a/b"},
        {"Kiko_OpenURL", {"mailto:me@example.com"}, "mailto:me@example.com"},
        {"url_open_ext", {"https://example.com/x", "_blank"}, "https://example.com/x"},
        {"Kiko_OpenURL_full", {"https://example.com/y", "_blank", "width=10"}, "https://example.com/y"},
        {"url_open", {" \thttps://example.com/z \n"}, "https://example.com/z"},
        // The save area wins over the game's own file of the same name.
        {"url_open", {"notes.txt"}, "file:" + (m_areas.save / "notes.txt").string()},
        {"url_open", {"readme.txt"}, "file:" + (m_areas.game / "readme.txt").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.opened);
        BuiltinCall call = CallBuiltin(c.name, c.args);
        // 0 means the opener could be launched; the failing call in the next test answers 1.
        EXPECT_EQ(call.Number(), 0.0);
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(Opened(), c.opened);
    }
}

TEST_F(OSUrlOpen, RefusedAddressesNeverReachTheBrowser)
{
    // Without an opener any attempt to open would print its failure line.
    m_env.Set("PATH", m_bin.string().c_str());
    // Leaves PATH pointing at a directory without an opener.
    fs::remove(m_bin / "xdg-open");
    const std::string protocol = "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                                 "saved or included file.";
    struct Case {
        const char* label;
        const char* name;
        std::vector<BuiltinArg> args;
        std::string error;
    };
    // Two refusals are told apart: an explicit file scheme, in whatever case or slash style, gets
    // the "file URI" text, and an address with neither a usable scheme nor a matching game file
    // gets the protocol text. A lone drive letter such as "C:" does not count as a scheme.
    const std::vector<Case> cases = {
        {"file address", "url_open", {"file:/etc/passwd"}, "file URI protocol not support."},
        {"file address in capitals", "Kiko_OpenURL", {"FILE:///etc/passwd"}, "file URI protocol not support."},
        // Checked as the opener would get the address: backslashes made slashes, blanks cut.
        {"file address with backslashes", "url_open", {"file:\\etc\\passwd"}, "file URI protocol not support."},
        {"file address after a space", "url_open", {" file:/etc/passwd"}, "file URI protocol not support."},
        {"file address after a tab", "url_open_ext", {"\tFile:/etc/passwd", "_self"}, "file URI protocol not support."},
        {"file address without a slash", "url_open", {"file:etc/passwd"}, "file URI protocol not support."},
        // The opener would take these for local paths.
        {"a colon after a path", "url_open", {"etc/passwd:1"}, protocol},
        {"an absolute path with a colon", "url_open", {"/etc/passwd:x"}, protocol},
        {"a space before a drive", "url_open", {" C:/secret.txt"}, protocol},
        {"an option for the opener", "url_open", {"--help:x"}, protocol},
        {"no file of that name", "url_open", {"missing.txt"}, protocol},
        {"a path outside the game", "url_open", {"/etc/passwd"}, protocol},
        {"not a string", "url_open", {3}, "Illegal argument type"},
        {"two arguments", "url_open", {"https://example.com", "x"}, "Illegal argument count"},
        {"no arguments", "url_open_full", {}, "Illegal argument count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BuiltinCall call = CallBuiltin(c.name, c.args);
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        // A refusal also answers 0, so the return value alone does not separate it from a
        // successful launch; the error does.
        EXPECT_EQ(call.Number(), 0.0);
        EXPECT_EQ(call.errors, Texts{c.error});
        for (const std::string& line : call.console)
            EXPECT_EQ(line.find("OpenURL"), std::string::npos) << line;
    }
    // The counterpart to the loop: an accepted address does get as far as the launch and prints
    // the failure line, which shows that the search for "OpenURL" above would have noticed an
    // attempt.
    BuiltinCall failed = CallBuiltin("url_open", {"https://example.com"});
    EXPECT_EQ(failed.Number(), 1.0);
    EXPECT_EQ(failed.console, Texts{"OpenURL: xdg-open failed."});
}
