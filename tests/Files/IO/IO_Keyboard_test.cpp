// The keyboard state across frames: what the window's handlers leave pending and what each
// IO_Update shows the game.
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "support/FakeKeyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
constexpr int32_t kA = 'A';
constexpr int32_t kB = 'B';
constexpr int32_t kShift = 16;
constexpr int32_t kLeftShift = 160;
constexpr int32_t kRightShift = 161;

class KeyboardState : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // A key map left by one test would translate the keys of the next, so it is reset along
        // with the state.
        IO_ResetKeyMap();
        IO_Clear();
        IO_Update();
    }
    // Being a member, it exists before SetUp runs and until TearDown is over, so the updates in
    // Reset happen during its lifetime too.
    FakeKeyboard m_system; // the system's key state, as the Shift sides read it
};

struct KeyView {
    bool down, pressed, released;
};

KeyView View(int32_t key)
{
    return {IO_Key_Down(key), IO_Key_Pressed(key), IO_Key_Released(key)};
}

// Checks the three flags one by one, so a failure names the flag and the key code that differ.
void ExpectKey(int32_t key, KeyView expected)
{
    const KeyView seen = View(key);
    EXPECT_EQ(seen.down, expected.down) << "held " << key;
    EXPECT_EQ(seen.pressed, expected.pressed) << "pressed " << key;
    EXPECT_EQ(seen.released, expected.released) << "released " << key;
}
} // namespace

TEST_F(KeyboardState, PressHoldAndReleaseAcrossFrames)
{
    // One row is one frame: the messages that arrive before the update, then the flags of A and
    // the current key expected after it.
    struct Frame {
        const char* what;
        std::function<void()> messages;
        KeyView a;
        int32_t currentKey;
    };
    // The rows share one running state, so their order matters. The auto-repeat in the third row
    // shows no press because A is held since the first; the last row sends a repeat with A up, and
    // it makes the key held but still not pressed.
    const Frame frames[] = {
        {"A goes down", [] { IO_OnKeyDown(kA, false); }, {true, true, false}, kA},
        {"A is held", [] {}, {true, false, false}, kA},
        {"A auto-repeats", [] { IO_OnKeyDown(kA, true); }, {true, false, false}, kA},
        {"A goes up", [] { IO_OnKeyUp(kA); }, {false, false, true}, 0},
        {"nothing", [] {}, {false, false, false}, 0},
        {"A down and up between frames",
         [] {
             IO_OnKeyDown(kA, false);
             IO_OnKeyUp(kA);
         },
         {false, true, true},
         0},
        {"up without down", [] { IO_OnKeyUp(kA); }, {false, false, true}, 0},
        {"a repeat never presses", [] { IO_OnKeyDown(kA, true); }, {true, false, false}, kA},
    };
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.what);
        frame.messages();
        IO_Update();
        ExpectKey(kA, frame.a);
        EXPECT_EQ(IO_GetKeyboardKey(), frame.currentKey);
    }
    // The last key outlives the release: the current key went back to 0 several times, but the
    // last key is still A.
    EXPECT_EQ(IO_GetLastKey(), kA);
}

TEST_F(KeyboardState, TheGameSeesMessagesOnlyAtTheNextUpdate)
{
    IO_OnKeyDown(kA, false);
    IO_OnChar('x');
    ExpectKey(kA, {false, false, false});
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    IO_Update();
    ExpectKey(kA, {true, true, false});
    EXPECT_STREQ(IO_GetKeyboardString(), "x");
    EXPECT_EQ(IO_GetLastChar(), uint32_t{'x'});
}

TEST_F(KeyboardState, CurrentKeyFallsBackToTheKeyHeldBefore)
{
    // All three messages fall into one frame. B becomes current over A, and its release hands the
    // place back to A, which is still held.
    IO_OnKeyDown(kA, false);
    IO_OnKeyDown(kB, false);
    IO_OnKeyUp(kB);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardKey(), kA);
    IO_OnKeyUp(kA);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardKey(), 0);

    // B auto-repeats before its release: the key before it is B itself, so nothing is current.
    IO_OnKeyDown(kA, false);
    IO_OnKeyDown(kB, false);
    IO_OnKeyDown(kB, true);
    IO_OnKeyUp(kB);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_TRUE(IO_Key_Down(kA));
    EXPECT_EQ(IO_GetLastKey(), kB);
}

TEST_F(KeyboardState, KeyMapTranslatesIncomingKeys)
{
    IO_SetKeyMap(kA, kB);
    EXPECT_EQ(IO_GetKeyMap(kA), kB);
    // A code beyond the map comes back unchanged.
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    IO_OnKeyDown(kA, false);
    IO_Update();
    EXPECT_FALSE(IO_Key_Down(kA));
    EXPECT_TRUE(IO_Key_Down(kB));
    EXPECT_EQ(IO_GetKeyboardKey(), kB);

    IO_SetKeyMap(kA, 400); // a target out of the state's range drops the key
    // B is held only because A was mapped to it. Its release is sent under its own code, since A
    // now maps to 400 and could no longer reach it.
    IO_OnKeyUp(kB);
    IO_OnKeyDown(kA, false);
    IO_Update();
    EXPECT_FALSE(IO_AnyKeyDown());

    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(kA), kA);
    // -1 and 256 are the first codes outside the range 0 to 255 on either side. They must be
    // dropped, not wrapped onto another key.
    IO_OnKeyDown(-1, false);
    IO_OnKeyDown(256, false);
    IO_Update();
    EXPECT_FALSE(IO_AnyKeyPressed());
}

TEST_F(KeyboardState, TypedTextEditing)
{
    // The last character is checked apart from the text, because a backspace counts as the last
    // character although it adds nothing to the text.
    struct Case {
        const char* what;
        std::vector<uint32_t> chars;
        const char* text;
        uint32_t lastChar;
    };
    const Case cases[] = {
        {"plain letters", {'h', 'i'}, "hi", 'i'},
        {"backspace removes the last", {'a', 'b', 8}, "a", 8},
        {"backspace on nothing", {8, 8}, "", 8},
        {"control characters are not kept", {'a', 13, 9, 27, 'b'}, "ab", 'b'},
        {"code points become UTF-8", {0xE9, 0x20AC, 0x1F600}, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0x1F600},
        {"backspace removes a whole code point", {'a', 0x20AC, 8}, "a", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Typing edits the pending text, so the clear has to reach that copy as well, or the text
        // of one case would run into the next.
        IO_ClearKeyboardString();
        for (uint32_t code : c.chars)
            IO_OnChar(code);
        IO_Update();
        EXPECT_STREQ(IO_GetKeyboardString(), c.text);
        EXPECT_EQ(IO_GetLastChar(), c.lastChar);
    }
}

TEST_F(KeyboardState, TextNeverOutgrowsItsRoom)
{
    // The letters run through the alphabet so that the last one can be recognised: i ends at 1022,
    // and 1022 % 26 is 8, which gives 'i'.
    for (int i = 0; i < 1023; ++i)
        IO_OnChar('a' + i % 26);
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1023u);
    IO_OnChar('!');
    IO_Update();
    // The full text starts again from its last character before the new one is added.
    EXPECT_STREQ(IO_GetKeyboardString(), "i!");

    // The setter cuts the 2000 letters to 1024, one more than typing reached above. Typing onto
    // such a text must still keep within 1024.
    std::string long_text(2000, 'z');
    IO_SetKeyboardString(long_text.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u);
    IO_OnChar('y');
    IO_Update();
    EXPECT_LE(std::string(IO_GetKeyboardString()).size(), 1024u);
    IO_SetKeyboardString("\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9t\xC3\xA9");
    // The backspace takes away both bytes of the last character, C3 A9, not just the final byte.
    IO_OnChar(8);
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9t") << "the set text is the one typing edits";
    // A null text counts as an empty one.
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(KeyboardState, ShiftSidesFollowTheSystemWhileShiftIsHeld)
{
    // The window reports only the generic Shift. Which side is down comes from the system's key
    // state, so the fake has to be set before the update that reads it.
    m_system.held = {kLeftShift};
    IO_OnKeyDown(kShift, false);
    IO_Update();
    ExpectKey(kShift, {true, true, false});
    ExpectKey(kLeftShift, {true, true, false});
    ExpectKey(kRightShift, {false, false, false});
    IO_Update();
    ExpectKey(kLeftShift, {true, false, false});

    // The side gets its own release edge for one frame, just like an ordinary key, once the
    // generic Shift has gone up.
    m_system.held.clear();
    IO_OnKeyUp(kShift);
    IO_Update();
    ExpectKey(kLeftShift, {false, false, true});
    IO_Update();
    ExpectKey(kLeftShift, {false, false, false});

    // Without the generic Shift the side is not held, whatever the system says.
    m_system.held = {kRightShift};
    IO_Update();
    EXPECT_FALSE(IO_Key_Down(kRightShift));
}

TEST_F(KeyboardState, SettersAndClearing)
{
    IO_OnKeyDown(kA, false);
    IO_OnChar('q');
    IO_Update();
    IO_SetLastKey(kB);
    EXPECT_EQ(IO_GetLastKey(), kB);
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), kB) << "the pending copy took it too";
    EXPECT_EQ(IO_GetKeyboardKey(), 0) << "and its current key was cleared";
    // 300 is no valid key code. The current key was 0 before the call and stays 0.
    IO_SetKeyboardKey(300);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    IO_SetKeyboardKey(kB);
    EXPECT_EQ(IO_GetKeyboardKey(), kB);
    // Setting the last character changes only that value: the text typed earlier is still "q"
    // further down.
    IO_SetLastChar('w');
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), uint32_t{'w'});

    IO_ClearKey(kA);
    EXPECT_FALSE(IO_Key_Down(kA));
    IO_Update();
    EXPECT_FALSE(IO_Key_Down(kA)) << "cleared in the pending copy too";

    IO_OnKeyDown(kB, false);
    IO_Update();
    // An activation change drops the held keys but keeps the text, whereas IO_Clear below also
    // empties the text, the last key and the last character.
    IO_OnActivate();
    IO_Update();
    EXPECT_FALSE(IO_AnyKeyDown());
    EXPECT_STREQ(IO_GetKeyboardString(), "q") << "an activation change keeps the text";
    IO_Clear();
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(IO_GetLastChar(), 0u);
}
