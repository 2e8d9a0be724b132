#pragma once
// Hardware mappings: for one product (keyed by its GUID text), which raw button, axis or hat plays
// each role of a standard pad. Written as one-line mapping strings in the SDL game controller
// format ("guid,name,key:value,..."). Listed mappings live in one list, newest first, for the
// whole run. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t GAMEPAD_MAPPING_ENTRIES = 21;
constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0;
constexpr uint32_t GAMEPAD_MAPPING_NONE = 0xFFFFFFFF;

enum GamepadMappingKind : uint32_t {
    GAMEPAD_ENTRY_NONE = 0,
    GAMEPAD_ENTRY_AXIS = 1,
    GAMEPAD_ENTRY_BUTTON = 2,
    GAMEPAD_ENTRY_HAT = 3,
};

struct GamepadMappingEntry {
    uint32_t kind = GAMEPAD_ENTRY_NONE;
    uint32_t index = GAMEPAD_MAPPING_NONE;
    uint32_t hatMask = GAMEPAD_MAPPING_NONE;
    uint32_t modifiers = 0; // 1 leading '+', 2 leading '-', 4 trailing '~'
};
static_assert(sizeof(GamepadMappingEntry) == 16);

struct GamepadMapping {
    GamepadMapping(const char* guid, const char* name);

    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = GAMEPAD_PLATFORM_WINDOWS;
    uint8_t listed = 0;
    GamepadMappingEntry entries[GAMEPAD_MAPPING_ENTRIES];
};

// One mapping string; a new unlisted record, or null when the text has no GUID and name part.
GamepadMapping* GamepadMapping_Parse(const char* text);
// Many lines; every mapping goes on the listed list. Returns the number added.
int32_t GamepadMapping_ParseList(const char* text, size_t length);
// A file from the save area, else from the game's folder; the number of mappings added.
int32_t GamepadMapping_LoadFile(const char* name);
// Pushes a mapping at the head of the listed list (listed = 1).
void GamepadMapping_AddListed(GamepadMapping* mapping);
// The newest listed mapping for this platform whose GUID text is the bytes in hexadecimal.
GamepadMapping* GamepadMapping_FindForGuid(const uint8_t guid[16]);
std::string GamepadMapping_ToString(const GamepadMapping& mapping);
// The head of the listed list (newest first).
GamepadMapping* GamepadMapping_Listed();
// The start-up fill: the built-in table, "gamecontrollerdb.txt", then "SDL_GAMECONTROLLERCONFIG".
void Gamepad_LoadMappings();
// The built-in table of DirectInput products.
extern const char* const g_GamepadBuiltinMappings;
