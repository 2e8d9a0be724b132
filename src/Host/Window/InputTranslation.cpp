/*
 * Turns SDL's keyboard, text, mouse and touch events into calls on a set of optional handlers. One
 * mapping, from a virtual key to one or two scancodes, serves both directions: the reverse lookup
 * tries the virtual keys in turn, so the two cannot disagree. TranslateInputEvent picks the path
 * by event type, and a handler left null is skipped. Two things are remembered between events:
 * whether the Enter of an Alt+Enter is still down, and which finger holds which touch slot. Both
 * are plain globals without a lock, so events have to come from one thread.
 */
#include "Host/Window/InputTranslation.h"

#include "Host/Window/SdlGameWindow.h"

#include "Host/Os/SdlLibrary.h"

#include <cstdint>

namespace {
// One row of the table below. A row with a single key holds SDL_SCANCODE_UNKNOWN as its second
// scancode, so a reader has to rule that value out before comparing or indexing with it.
struct KeyMapping {
    int virtualKey;
    SDL_Scancode first;
    SDL_Scancode second;
};

// Keys whose virtual code is not simply a letter, a digit, a function key or a keypad digit.
constexpr KeyMapping kKeys[] = {
    {0x08, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_UNKNOWN},
    {0x09, SDL_SCANCODE_TAB, SDL_SCANCODE_UNKNOWN},
    {0x0C, SDL_SCANCODE_CLEAR, SDL_SCANCODE_UNKNOWN},
    {0x0D, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER},
    {0x10, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
    {0x11, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
    {0x12, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
    {0x13, SDL_SCANCODE_PAUSE, SDL_SCANCODE_UNKNOWN},
    {0x14, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_UNKNOWN},
    {0x1B, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN},
    {0x20, SDL_SCANCODE_SPACE, SDL_SCANCODE_UNKNOWN},
    {0x21, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_UNKNOWN},
    {0x22, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_UNKNOWN},
    {0x23, SDL_SCANCODE_END, SDL_SCANCODE_UNKNOWN},
    {0x24, SDL_SCANCODE_HOME, SDL_SCANCODE_UNKNOWN},
    {0x25, SDL_SCANCODE_LEFT, SDL_SCANCODE_UNKNOWN},
    {0x26, SDL_SCANCODE_UP, SDL_SCANCODE_UNKNOWN},
    {0x27, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UNKNOWN},
    {0x28, SDL_SCANCODE_DOWN, SDL_SCANCODE_UNKNOWN},
    {0x29, SDL_SCANCODE_SELECT, SDL_SCANCODE_UNKNOWN},
    {0x2B, SDL_SCANCODE_EXECUTE, SDL_SCANCODE_UNKNOWN},
    {0x2C, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_UNKNOWN},
    {0x2D, SDL_SCANCODE_INSERT, SDL_SCANCODE_UNKNOWN},
    {0x2E, SDL_SCANCODE_DELETE, SDL_SCANCODE_UNKNOWN},
    {0x2F, SDL_SCANCODE_HELP, SDL_SCANCODE_UNKNOWN},
    {0x5B, SDL_SCANCODE_LGUI, SDL_SCANCODE_UNKNOWN},
    {0x5C, SDL_SCANCODE_RGUI, SDL_SCANCODE_UNKNOWN},
    {0x5D, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_UNKNOWN},
    {0x6A, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_UNKNOWN},
    {0x6B, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_UNKNOWN},
    {0x6D, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_UNKNOWN},
    {0x6E, SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_UNKNOWN},
    {0x6F, SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_UNKNOWN},
    {0x90, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_UNKNOWN},
    {0x91, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_UNKNOWN},
    {0xA0, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_UNKNOWN},
    {0xA1, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UNKNOWN},
    {0xA2, SDL_SCANCODE_LCTRL, SDL_SCANCODE_UNKNOWN},
    {0xA3, SDL_SCANCODE_RCTRL, SDL_SCANCODE_UNKNOWN},
    {0xA4, SDL_SCANCODE_LALT, SDL_SCANCODE_UNKNOWN},
    {0xA5, SDL_SCANCODE_RALT, SDL_SCANCODE_UNKNOWN},
    {0xBA, SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_UNKNOWN},
    {0xBB, SDL_SCANCODE_EQUALS, SDL_SCANCODE_UNKNOWN},
    {0xBC, SDL_SCANCODE_COMMA, SDL_SCANCODE_UNKNOWN},
    {0xBD, SDL_SCANCODE_MINUS, SDL_SCANCODE_UNKNOWN},
    {0xBE, SDL_SCANCODE_PERIOD, SDL_SCANCODE_UNKNOWN},
    {0xBF, SDL_SCANCODE_SLASH, SDL_SCANCODE_UNKNOWN},
    {0xC0, SDL_SCANCODE_GRAVE, SDL_SCANCODE_UNKNOWN},
    {0xDB, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_UNKNOWN},
    {0xDC, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_UNKNOWN},
    {0xDD, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_UNKNOWN},
    {0xDE, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_UNKNOWN},
    {0xE2, SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_UNKNOWN},
};

// The scancodes of a virtual key; false for a code with no key behind it.
bool ScancodesOf(int virtualKey, SDL_Scancode* first, SDL_Scancode* second)
{
    *second = SDL_SCANCODE_UNKNOWN;
    // SDL orders the digit scancodes 1 to 9 and then 0, so '0' needs its own case: '5' gives
    // SDL_SCANCODE_1 + 4, which is SDL_SCANCODE_5. The keypad digits below follow the same order
    // and split 0x60 off for the same reason.
    if (virtualKey >= '0' && virtualKey <= '9')
        *first = virtualKey == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + virtualKey - '1');
    else if (virtualKey >= 'A' && virtualKey <= 'Z')
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_A + virtualKey - 'A');
    else if (virtualKey == 0x60)
        *first = SDL_SCANCODE_KP_0;
    else if (virtualKey >= 0x61 && virtualKey <= 0x69)
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + virtualKey - 0x61);
    else if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + virtualKey - 0x70);
    else if (virtualKey >= 0x7C && virtualKey <= 0x87)
        *first = static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + virtualKey - 0x7C);
    else {
        *first = SDL_SCANCODE_UNKNOWN;
        // The scan does not stop at a match, so a virtual key listed twice would take its last
        // row. The codes in the table are unique, and a new row has to keep them so.
        for (const KeyMapping& key : kKeys)
            if (key.virtualKey == virtualKey) {
                *first = key.first;
                *second = key.second;
            }
    }
    // Both outputs are written by now even for an unknown key, so callers may copy them without
    // looking at the result first.
    return *first != SDL_SCANCODE_UNKNOWN;
}

// Set while the Enter of an Alt+Enter is down, so that its release is not reported either.
bool s_altEnterHeld = false;

// The side-neutral codes, whose table rows list the left and the right key together.
constexpr int kControl = 0x11;
constexpr int kAlt = 0x12;
// Where the search for a left or right code starts. It lies above kControl and kAlt, so the search
// cannot come back with the neutral code again.
constexpr int kLeftControl = 0xA2;

// SDL counts the middle button as 2 and the right as 3, while the handlers take right as 2 and
// middle as 3, so the number cannot be passed through. 0 marks a button that the caller drops.
int32_t MouseButtonOf(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    case SDL_BUTTON_X1:
        return 4;
    case SDL_BUTTON_X2:
        return 5;
    default:
        return 0;
    }
}

// Reports the press first and the typed control character after it. The right Control key, for
// example, gives 0x11 from the search starting at 0, then 0xA3 from the search starting at 0xA2.
// Shift is reported as 0x10 only, because the second search is made for Control and Alt alone.
void SendKeyDown(const SDL_KeyboardEvent& key, const host::GameWindowEvents& events)
{
    const int scancode = key.keysym.scancode;
    const bool repeat = key.repeat != 0;
    if (const int virtualKey = host::VirtualKeyOfScancode(scancode, 0); virtualKey != 0 && events.keyDown != nullptr) {
        events.keyDown(virtualKey, repeat);
        if (virtualKey == kControl || virtualKey == kAlt)
            if (const int side = host::VirtualKeyOfScancode(scancode, kLeftControl); side != 0)
                events.keyDown(side, repeat);
    }
    // Kept apart from the keyDown check, so a caller that sets only the character handler still
    // gets Backspace, Tab, Return and Escape. Auto-repeat presses come through here too and repeat
    // the character.
    if (const unsigned character = host::ControlCharacterOfScancode(scancode); character != 0 && events.character)
        events.character(character);
}

// Mirrors SendKeyDown, in the same neutral-then-side order, so that a code reported as pressed is
// also reported as released. A change to the codes sent in one has to be made in the other.
void SendKeyUp(const SDL_KeyboardEvent& key, const host::GameWindowEvents& events)
{
    const int virtualKey = host::VirtualKeyOfScancode(key.keysym.scancode, 0);
    if (virtualKey == 0 || events.keyUp == nullptr)
        return;
    events.keyUp(virtualKey);
    if (virtualKey == kControl || virtualKey == kAlt)
        if (const int side = host::VirtualKeyOfScancode(key.keysym.scancode, kLeftControl); side != 0)
            events.keyUp(side);
}

// The length of the UTF-8 sequence a lead byte starts and its payload bits; 0 for a byte that
// cannot start one.
int SequenceLength(unsigned char lead, uint32_t* bits)
{
    if (lead < 0x80) {
        *bits = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        *bits = lead & 0x1Fu;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        *bits = lead & 0x0Fu;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        *bits = lead & 0x07u;
        return 4;
    }
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above ends here with *bits untouched, so the
    // caller sets its own starting value.
    return 0;
}

// Decodes a zero-terminated UTF-8 string and reports each code point it completes. The bytes C3 A9
// show the steps: the lead byte gives length 2 and payload 3, then 3 << 6 | 0x29 makes 0xE9.
void SendText(const char* text, void (*character)(uint32_t))
{
    if (character == nullptr)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes != 0) {
        uint32_t code = 0;
        const int length = SequenceLength(*bytes, &code);
        int taken = 1;
        // Stops at the first byte that is not a continuation byte. The terminating zero is one of
        // those, so a sequence cut short by the end of the string does not read past it.
        while (taken < length && (bytes[taken] & 0xC0) == 0x80)
            code = code << 6 | (bytes[taken++] & 0x3Fu);
        // A lead byte with too few continuation bytes is dropped together with those it had, and
        // decoding resumes at the byte that broke it: E2 82 41 reports only 0x41. A byte that
        // cannot start a sequence has length 0 and is skipped alone, as taken is 1.
        if (length != 0 && taken == length && code <= 0x10FFFF)
            character(code);
        bytes += taken;
    }
}
} // namespace

// Gives the mapping out as plain ints, so the header needs no SDL enum. For an unknown key both
// outputs are SDL_SCANCODE_UNKNOWN.
bool host::ScancodesOfVirtualKey(int virtualKey, int* first, int* second)
{
    SDL_Scancode a, b;
    const bool known = ScancodesOf(virtualKey, &a, &b);
    *first = a;
    *second = b;
    return known;
}

// Runs the forward mapping over the codes from the start value up to 254 and returns the first
// hit, so the neutral codes win over the sided ones. The left Shift scancode gives 0x10 from 0,
// but 0xA0 when the search starts at 0xA0.
int host::VirtualKeyOfScancode(int scancode, int from)
{
    // Rows with one key carry SDL_SCANCODE_UNKNOWN as their second scancode, so without this check
    // an unknown key would match the first of them and be taken for Backspace (8).
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    for (int virtualKey = from < 8 ? 8 : from; virtualKey <= 254; ++virtualKey) {
        SDL_Scancode first, second;
        if (ScancodesOf(virtualKey, &first, &second) && (first == scancode || second == scancode))
            return virtualKey;
    }
    return 0;
}

// Works on the scancode alone, without looking at modifiers. Both Enter keys give 13.
unsigned host::ControlCharacterOfScancode(int scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

namespace {
constexpr int kTouchSlots = 10;
// A released slot keeps its old finger id, so an entry counts only while its s_slotUsed flag is
// set.
SDL_FingerID s_fingerOfSlot[kTouchSlots] = {};
bool s_slotUsed[kTouchSlots] = {};

// The slot a finger holds; a pressed finger takes the lowest free one. -1 when none is left.
int SlotOfFinger(SDL_FingerID finger, bool pressed)
{
    // Looking for a slot already held comes first, so a second press event for the same finger
    // keeps its slot and does not take another.
    for (int slot = 0; slot < kTouchSlots; ++slot)
        if (s_slotUsed[slot] && s_fingerOfSlot[slot] == finger)
            return slot;
    // A move or release of a finger without a slot, such as an eleventh one, must not claim one;
    // the caller ignores the event.
    if (!pressed)
        return -1;
    for (int slot = 0; slot < kTouchSlots; ++slot)
        if (!s_slotUsed[slot]) {
            s_slotUsed[slot] = true;
            s_fingerOfSlot[slot] = finger;
            return slot;
        }
    return -1;
}

// Touch positions come as fractions of the window; the handlers take client pixels.
void SendTouch(const SDL_TouchFingerEvent& touch, uint32_t type, const host::GameWindowEvents& events)
{
    // Slots are tracked whether or not touch handlers are set, so the numbering stays right if
    // only some of them are.
    const int slot = SlotOfFinger(touch.fingerId, type == SDL_FINGERDOWN);
    if (slot < 0)
        return;
    // Stays 0 when the window id no longer resolves, which puts the touch at 0, 0 but still lets a
    // release go through and free its slot.
    int width = 0, height = 0;
    if (SDL_Window* window = host::Sdl().GetWindowFromID(touch.windowID))
        host::Sdl().GetWindowSize(window, &width, &height);
    // The fraction is scaled and cut towards zero: 0.25 of a width of 1366 is 341.5 and gives 341.
    const auto x = static_cast<int32_t>(touch.x * static_cast<float>(width));
    const auto y = static_cast<int32_t>(touch.y * static_cast<float>(height));
    auto handler = type == SDL_FINGERDOWN ? events.touchDown : type == SDL_FINGERUP ? events.touchUp : events.touchMove;
    // Freed before the handler runs, and also without a handler; otherwise ten touches would use
    // up the slots for good. The handler still gets the number the finger had.
    if (type == SDL_FINGERUP)
        s_slotUsed[slot] = false;
    if (handler != nullptr)
        handler(slot, x, y);
}
} // namespace

// The result tells whether the event is of a kind handled here, not whether a handler was called:
// a key press without a keyDown handler still gives true.
bool host::TranslateInputEvent(const SDL_Event& event, const GameWindowEvents& events)
{
    // Touches arrive as finger events; SDL's mouse copies of them would press the first finger twice.
    if ((event.type == SDL_MOUSEMOTION && event.motion.which == SDL_TOUCH_MOUSEID) ||
        ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) && event.button.which == SDL_TOUCH_MOUSEID))
        return true;
    switch (event.type) {
    case SDL_KEYDOWN:
        // Alt+Enter belongs to the window (fullscreen on or off): the game sees no Enter of it.
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0) {
            // Set on auto-repeats as well, while altEnter is called for the first press only, so
            // holding the keys down does not switch back and forth. Keypad Enter has a different
            // key code and goes on as an ordinary key.
            s_altEnterHeld = true;
            if (event.key.repeat == 0 && events.altEnter != nullptr)
                events.altEnter();
            return true;
        }
        SendKeyDown(event.key, events);
        return true;
    case SDL_KEYUP:
        // Tests the flag and not the modifier, because Alt may be let go before Enter. The game
        // would then see a release without its press.
        if (event.key.keysym.sym == SDLK_RETURN && s_altEnterHeld) {
            s_altEnterHeld = false;
            return true;
        }
        SendKeyUp(event.key, events);
        return true;
    case SDL_TEXTINPUT:
        SendText(event.text.text, events.character);
        return true;
    case SDL_MOUSEMOTION:
        if (events.mouseMove != nullptr)
            events.mouseMove(event.motion.x, event.motion.y);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int32_t button = MouseButtonOf(event.button.button);
        auto handler = event.type == SDL_MOUSEBUTTONDOWN ? events.mouseDown : events.mouseUp;
        if (button != 0 && handler != nullptr)
            handler(button, event.button.x, event.button.y);
        return true;
    }
    case SDL_MOUSEWHEEL:
        // A purely sideways scroll has y at 0 and is dropped. The handler learns the direction
        // only, so an event with y at 3 is still one call.
        if (event.wheel.y != 0 && events.wheel != nullptr)
            events.wheel(event.wheel.y > 0);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        SendTouch(event.tfinger, event.type, events);
        return true;
    default:
        return false;
    }
}
