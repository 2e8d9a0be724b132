/*
 * Keeps two copies of the keyboard: the key and character handlers write s_pending, while the
 * state getters read s_frame. IO_UpdateKeyboard carries pending over to frame, so a frame sees one
 * steady state however many messages arrive. Held bytes are copied, but pressed and released marks
 * are merged and then cleared in pending, so each edge is handed over once. The typed text exists
 * in both copies but has a single length, s_textLength, so whatever changes the frame's text must
 * bring the pending text into line at once.
 */
#include "Files/IO/IO_Keyboard.h"

#include "Host/Window/Keyboard.h"

#include <cstring>
#include <string>

namespace {
constexpr int32_t kShift = 16;
constexpr int32_t kBackspace = 8;
constexpr int32_t kShiftSides[2] = {160, 161};

// The text is a row of code points ended by 0; the extra element leaves room for that 0 after 1024
// of them.
struct KeyState {
    uint8_t held[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
    uint32_t lastChar;
    uint32_t lastKey;
    uint32_t currentKey;
    uint32_t text[IO_KEYBOARD_STRING_MAX + 1];
};

KeyState s_frame = {};
KeyState s_pending = {};
// Just one step of history, so a key released after several others can fall back no further than
// this one.
uint32_t s_previousKey = 0;
// Shared by both copies of the text.
int32_t s_textLength = 0;
bool s_firstUpdate = true;
// Entries are not limited to key numbers: one of 256 or more makes IO_OnKeyDown and IO_OnKeyUp
// drop the key.
uint32_t s_keyMap[IO_KEY_COUNT];
bool s_keyMapReady = false;
// Backs the pointer that IO_GetKeyboardString returns, which is good only until the next call.
std::string s_textUtf8;

bool ValidKey(int32_t key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

void EnsureKeyMap()
{
    if (s_keyMapReady)
        return;
    for (uint32_t key = 0; key < IO_KEY_COUNT; ++key)
        s_keyMap[key] = key;
    s_keyMapReady = true;
}

// The translated key; IO_KEY_COUNT or more for keys the state has no room for.
uint32_t MapKey(int32_t key)
{
    // A negative key becomes 256, so that the callers' single test against IO_KEY_COUNT drops it
    // too.
    if (!ValidKey(key))
        return key < 0 ? IO_KEY_COUNT : static_cast<uint32_t>(key);
    EnsureKeyMap();
    return s_keyMap[key];
}

// Read a word at a time: the frame asks this of every table each step.
bool AnyByte(const uint8_t (&bytes)[IO_KEY_COUNT])
{
    // The 256 bytes make exactly 32 words, so the last read does not run past the table.
    static_assert(IO_KEY_COUNT % sizeof(uint64_t) == 0);
    uint64_t any = 0;
    for (size_t at = 0; at < IO_KEY_COUNT; at += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        any |= word;
    }
    return any != 0;
}

// Needed after each direct change of the frame's text: the length is shared, and the next update
// would otherwise copy the old pending text back.
void CopyTextToPending()
{
    std::memcpy(s_pending.text, s_frame.text, sizeof s_frame.text);
}

// Code points of 0x110000 and above add nothing. For example 0x20AC takes the three-byte branch
// and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Left and right Shift are held only while Shift itself is held in the pending state; their
// pressed and released marks follow the system's key state against the frame's held byte.
void SynthesiseShiftSides()
{
    for (const int32_t side : kShiftSides) {
        const bool down = host::Keyboard().IsKeyDown(side);
        // On the first update after left Shift goes down this is true and marks a press; on the
        // next the frame's byte is already 1, so the key is just held.
        const bool changed = down != (s_frame.held[side] != 0);
        if (down && s_pending.held[kShift] != 0) {
            s_pending.held[side] = 1;
            s_pending.released[side] = 0;
            if (changed)
                s_pending.pressed[side] = 1;
        } else {
            s_pending.held[side] = 0;
            s_pending.pressed[side] = 0;
            if (changed)
                s_pending.released[side] = 1;
        }
    }
}
} // namespace

void IO_OnKeyDown(int32_t key, bool repeat)
{
    const uint32_t mapped = MapKey(key);
    if (mapped >= IO_KEY_COUNT)
        return;
    // Must be read before the next line replaces it. An auto-repeat makes a key its own previous
    // key, which IO_OnKeyUp rules out as a fallback.
    s_previousKey = s_pending.currentKey;
    s_pending.currentKey = mapped;
    s_pending.lastKey = mapped;
    // Tested before the held byte is set below, or no key would ever count as newly pressed.
    if (s_pending.held[mapped] == 0 && !repeat)
        s_pending.pressed[mapped] = 1;
    s_pending.held[mapped] = 1;
}

void IO_OnKeyUp(int32_t key)
{
    const uint32_t mapped = MapKey(key);
    if (mapped >= IO_KEY_COUNT)
        return;
    // Runs while the held byte of the released key is still 1, hence the explicit test that the
    // previous key is a different one. With 65 held and then 66 pressed, releasing 66 makes 65
    // current again.
    if (s_pending.currentKey == mapped) {
        const bool fallBack =
            s_previousKey < IO_KEY_COUNT && s_pending.held[s_previousKey] != 0 && s_previousKey != mapped;
        s_pending.currentKey = fallBack ? s_previousKey : 0;
    }
    // The pressed mark is left alone, so a tap that starts and ends between two updates shows as
    // both pressed and released.
    s_pending.held[mapped] = 0;
    s_pending.released[mapped] = 1;
}

void IO_OnChar(uint32_t code)
{
    s_pending.lastChar = code;
    // A full text starts again from its last character rather than grow past its room.
    if (s_textLength >= IO_KEYBOARD_STRING_MAX - 1) {
        // At 1023 characters, text[1022] moves to the front and the length becomes 1; the new code
        // then makes it 2. The closing 0 thus stays inside the array.
        s_pending.text[0] = s_pending.text[s_textLength - 1];
        s_textLength = 1;
    }
    if (code == kBackspace) {
        if (s_textLength > 0)
            --s_textLength;
    } else if (code >= 32) {
        s_pending.text[s_textLength++] = code;
    }
    s_pending.text[s_textLength] = 0;
}

bool IO_Key_Down(int32_t key)
{
    return ValidKey(key) && s_frame.held[key] != 0;
}

bool IO_Key_Pressed(int32_t key)
{
    return ValidKey(key) && s_frame.pressed[key] != 0;
}

bool IO_Key_Released(int32_t key)
{
    return ValidKey(key) && s_frame.released[key] != 0;
}

bool IO_AnyKeyDown()
{
    return AnyByte(s_frame.held);
}

bool IO_AnyKeyPressed()
{
    return AnyByte(s_frame.pressed);
}

bool IO_AnyKeyReleased()
{
    return AnyByte(s_frame.released);
}

void IO_SetKeyState(int32_t key, bool held, bool released, bool pressed)
{
    if (!ValidKey(key))
        return;
    s_frame.held[key] = held;
    s_frame.released[key] = released;
    s_frame.pressed[key] = pressed;
}

int32_t IO_GetKeyboardKey()
{
    return static_cast<int32_t>(s_frame.currentKey);
}

void IO_SetKeyboardKey(int32_t key)
{
    if (ValidKey(key))
        s_frame.currentKey = static_cast<uint32_t>(key);
}

int32_t IO_GetLastKey()
{
    return static_cast<int32_t>(s_frame.lastKey);
}

// With the pending current key cleared, the next update sets the frame's current key to 0 unless a
// key goes down first.
void IO_SetLastKey(int32_t key)
{
    s_frame.lastKey = static_cast<uint32_t>(key);
    s_pending.lastKey = static_cast<uint32_t>(key);
    s_pending.currentKey = 0;
}

uint32_t IO_GetLastChar()
{
    return s_frame.lastChar;
}

void IO_SetLastChar(uint32_t code)
{
    s_frame.lastChar = code;
    s_pending.lastChar = code;
}

const char* IO_GetKeyboardString()
{
    s_textUtf8.clear();
    for (int32_t i = 0; i < IO_KEYBOARD_STRING_MAX && s_frame.text[i] != 0; ++i)
        AppendUtf8(s_textUtf8, s_frame.text[i]);
    return s_textUtf8.c_str();
}

void IO_SetKeyboardString(const char* text)
{
    int32_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*bytes != 0 && length < IO_KEYBOARD_STRING_MAX) {
        uint32_t code = *bytes++;
        // The lead byte tells how many continuation bytes follow and which of its own bits count.
        // C3 A9 gives 3, then 3 << 6 | 0x29, which is E9. A stray continuation byte is kept as its
        // own value.
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        code &= more == 3 ? 0x07u : more == 2 ? 0x0Fu : more == 1 ? 0x1Fu : 0xFFu;
        // Stops at the first byte that is not a continuation, so a sequence cut short by the end
        // of the string does not step over the terminator.
        for (; more > 0 && (*bytes & 0xC0) == 0x80; --more)
            code = code << 6 | (*bytes++ & 0x3Fu);
        s_frame.text[length++] = code;
    }
    s_frame.text[length] = 0;
    s_textLength = length;
    CopyTextToPending();
}

void IO_ClearKeyboardString()
{
    s_frame.text[0] = 0;
    s_textLength = 0;
    CopyTextToPending();
}

int32_t IO_GetKeyMap(int32_t key)
{
    return ValidKey(key) ? static_cast<int32_t>(MapKey(key)) : key;
}

// The target is not checked: a negative one turns into a large unsigned number, and the key is
// then ignored when it arrives.
void IO_SetKeyMap(int32_t key, int32_t target)
{
    if (!ValidKey(key))
        return;
    EnsureKeyMap();
    s_keyMap[key] = static_cast<uint32_t>(target);
}

void IO_ResetKeyMap()
{
    s_keyMapReady = false;
    EnsureKeyMap();
}

// Lasts until the next IO_UpdateKeyboard, which overwrites the held bytes with the pending ones;
// pressed and released marks set this way survive it, since those are merged.
void IO_SetKeyDown(int32_t key)
{
    if (ValidKey(key))
        s_frame.held[key] = 1;
}

void IO_SetKeyPressed(int32_t key)
{
    if (ValidKey(key))
        s_frame.pressed[key] = 1;
}

void IO_SetKeyReleased(int32_t key)
{
    if (ValidKey(key))
        s_frame.released[key] = 1;
}

void IO_ClearKey(int32_t key)
{
    if (!ValidKey(key))
        return;
    for (KeyState* state : {&s_frame, &s_pending}) {
        state->held[key] = 0;
        state->pressed[key] = 0;
        state->released[key] = 0;
    }
}

// s_previousKey may stay as it is: with its held byte cleared, IO_OnKeyUp does not fall back to
// it.
void IO_ClearKeys()
{
    for (KeyState* state : {&s_frame, &s_pending}) {
        std::memset(state->held, 0, sizeof state->held);
        std::memset(state->pressed, 0, sizeof state->pressed);
        std::memset(state->released, 0, sizeof state->released);
        state->lastKey = 0;
        state->currentKey = 0;
        state->lastChar = 0;
    }
}

void IO_ClearKeyboard()
{
    IO_ClearKeyboardString();
    IO_ClearKeys();
}

void IO_ClearKeyboardFrameMarks()
{
    std::memset(s_frame.pressed, 0, sizeof s_frame.pressed);
    std::memset(s_frame.released, 0, sizeof s_frame.released);
}

void IO_UpdateKeyboard()
{
    if (s_firstUpdate) {
        s_firstUpdate = false;
        // Without this, state set in the frame before the first update would be overwritten by an
        // empty pending copy.
        s_pending = s_frame;
    }
    SynthesiseShiftSides();
    s_frame.lastChar = s_pending.lastChar;
    // The text ends at its length in both copies: only that much is copied, not the whole room.
    std::memcpy(s_frame.text, s_pending.text, sizeof s_frame.text[0] * static_cast<size_t>(s_textLength + 1));
    s_frame.lastKey = s_pending.lastKey;
    s_frame.currentKey = s_pending.currentKey;
    std::memcpy(s_frame.held, s_pending.held, sizeof s_frame.held);
    // Merged, not assigned, so marks already set in the frame by other writers are kept.
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        s_frame.pressed[key] |= s_pending.pressed[key];
        s_frame.released[key] |= s_pending.released[key];
    }
    // Left in place, these marks would be merged again on the next update and repeat the edge.
    std::memset(s_pending.pressed, 0, sizeof s_pending.pressed);
    std::memset(s_pending.released, 0, sizeof s_pending.released);
}
