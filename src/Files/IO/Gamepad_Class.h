#pragma once
// The pad table: every gamepad the game can see is a numbered slot holding the pad's current and
// previous button, axis and hat values, its dead zone, button threshold, vibration request,
// description, GUID and hardware mapping. The back ends fill the slots once per frame; the
// gamepad built-ins read them through input codes (a plain index, 0x8000 a negated axis, 0x1000
// an axis read as a button or a button read as an axis, 0x2000 the axis's negative side).
// Main thread only.

#include "Files/Code/Code_Value.h"

#include <cstdint>
#include <string>

struct GamepadMapping;

constexpr int32_t GAMEPAD_XINPUT_SLOTS = 4;
constexpr int32_t GAMEPAD_CODE_NEGATE = 0x8000;
constexpr int32_t GAMEPAD_CODE_AXIS_BUTTON = 0x1000;
constexpr int32_t GAMEPAD_CODE_NEGATIVE_SIDE = 0x2000;
constexpr int32_t GAMEPAD_CODE_IGNORED = 0x4000;
constexpr int32_t GAMEPAD_FIRST_CONSTANT = 32768;
// The script constants the translation table knows follow it: 16 buttons (face 1 to 4, shoulders,
// triggers, select, start, stick presses, pad up, down, left, right), then the 4 stick axes.
constexpr int32_t GAMEPAD_CONSTANT_BUTTONS = 16;
constexpr int32_t GAMEPAD_CONSTANT_AXES = 4;

struct GamepadOption {
    const char* name = nullptr; // null for a free slot
    RValue value{};
    uint8_t set = 0;
};

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes, int32_t options = 0);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // A change raises the asynchronous "gamepad discovered" or "gamepad lost" system event; a pad
    // that is not connected afterwards is reset.
    void SetConnected(uint8_t connected);
    bool IsConnected() const { return m_connected != 0; }
    void SetDescription(const char* text);
    const char* GetDescription() const { return m_description; }
    // The GUID text becomes the bytes as lower-case hexadecimal; the mapping becomes the listed one
    // for that GUID, or none.
    void SetGuid(const uint8_t guid[16]);
    const char* GetGuid() const { return m_guid; }
    // A mapping parsed from the string, owned by the pad; none when it does not parse.
    void SetMapping(const char* text);
    void ClearMapping();
    const GamepadMapping* GetMapping() const { return m_mapping; }
    // The mapping as a mapping string; empty without one.
    std::string GetMappingString() const;

    int32_t GetButtonCount() const;
    int32_t GetAxisCount() const;
    int32_t GetHatCount() const;
    int32_t GetHatValue(int32_t hat) const;
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;

    float m_buttonThreshold = 0.5f;
    float m_axisDeadZone = 0.0f;
    float m_vibrationLeft = 0.0f;
    float m_vibrationRight = 0.0f;
    void SetVibration(float left, float right);

    // The current values become the previous ones and the given arrays (sized by the counts) the
    // current ones; a null array keeps the current values.
    void PushState(const float* buttons, const float* axes);
    void PushStateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    // Arrays whose count changes are made anew; entries past the old count read 0.
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);
    // Zeroes every value and clears every option.
    void Reset();

    GamepadOption* FindOption(const char* name);
    GamepadOption* AddOption(const char* name);
    bool SetOption(const char* name, const RValue* value);

private:
    float CodeValue(int32_t code, bool previous) const;
    void ReleaseMapping();

    uint8_t m_connected = 0;
    int32_t m_buttonCount = 0;
    int32_t m_axisCount = 0;
    int32_t m_hatCount = 0;
    float* m_previousButtons = nullptr;
    float* m_buttons = nullptr;
    float* m_axes = nullptr;
    float* m_previousAxes = nullptr;
    int32_t* m_hats = nullptr;
    int32_t* m_previousHats = nullptr;
    GamepadMapping* m_mapping = nullptr;
    char* m_guid = nullptr;
    char m_description[512] = {};
    GamepadOption* m_options = nullptr;
    int32_t m_optionCount = 0;
};

// The pad table, indexed by pad index: slots 0 to 3 are XInput users, 4 on the DirectInput slots.
extern CGamepad** g_Gamepads;
extern int32_t g_GamepadCount;

// Resizes the table (new entries null) when the count differs.
void Gamepad_SetCount(int32_t count);
// The slot of a pad index, null outside the table.
CGamepad* Gamepad_Get(int32_t pad);
// The pad's index in the table, -1 when absent.
int32_t Gamepad_IndexOf(const CGamepad* pad);
// Raises the discovered event for every connected slot in table order (game restart).
void Gamepad_RaiseDiscoveredForAll();
// Script constants 32769 to 32788 as the pad's button or axis code; other codes below 32768 pass.
int32_t Gamepad_MapButton(int32_t pad, int32_t code);
int32_t Gamepad_MapAxis(int32_t pad, int32_t code);
