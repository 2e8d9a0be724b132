#pragma once
// The one table between SDL's keyboard and mouse events and the engine's virtual-key codes
// (8 to 254): physical keys go by scancode, typed text by SDL's text events as code points.

union SDL_Event;

namespace host {
struct GameWindowEvents;

// The scancodes of a virtual key (the second is SDL_SCANCODE_UNKNOWN when it has one key only);
// false for a code with no key behind it.
bool ScancodesOfVirtualKey(int virtualKey, int* first, int* second);
// The smallest virtual key at or above `from` that the scancode produces; 0 when none does.
int VirtualKeyOfScancode(int scancode, int from);
// The characters a key types that SDL's text events leave out (Backspace 8, Tab 9, Return 13,
// Escape 27); 0 for every other key.
unsigned ControlCharacterOfScancode(int scancode);

// Hands a keyboard, text or mouse event to the matching handler: a key as its virtual key (Alt and
// Control also as their left or right key, right after), with the auto-repeat flag; text one code
// point at a time (malformed UTF-8 bytes are skipped); buttons 1 to 5, the pointer position and
// the wheel direction; touch fingers by slot, with SDL's mouse copies of touches dropped. False for
// an event of another kind.
bool TranslateInputEvent(const SDL_Event& event, const GameWindowEvents& events);
} // namespace host
