/*
 * Keeps the table of gamepad slots and turns each pad's raw readings into axis values, button
 * states and press or release edges. PushState() moves the current readings into the previous ones
 * before storing new ones, and the edge queries compare the two sets through CodeValue(). Script
 * constants first go through MapCode(), which gives the code for the slot's layout, and that code
 * is what the queries take. SetConnected() queues the system events and clears a pad that is gone.
 * A pad owns its arrays and a mapping it parsed itself, but only borrows a listed mapping.
 */
#include "Files/IO/Gamepad_Class.h"

#include "Files/Base/Console.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Gamepad_SetCount() replaces this array when the count changes, so a saved copy of the pointer
// goes stale.
CGamepad** g_Gamepads = nullptr;
int32_t g_GamepadCount = 0;

namespace {
constexpr int32_t kSystemEvent = 75;

// The parentheses after new T[count] zero the elements, so numbers start at 0 and pointers at
// null. A count of 0 gives null, which delete[] accepts.
template <typename T> T* NewZeroed(int32_t count)
{
    return count > 0 ? new T[count]() : nullptr;
}

// Keeps the entries both sizes share: going from 4 to 6 keeps 0 to 3 and zeroes 4 and 5, going
// from 6 to 4 drops the last two. The caller changes its stored count only afterwards, since the
// old count bounds the copy.
template <typename T> void Regrow(T*& array, int32_t oldCount, int32_t newCount)
{
    T* grown = NewZeroed<T>(newCount);
    if (array != nullptr && grown != nullptr)
        std::copy_n(array, std::min(oldCount, newCount), grown);
    delete[] array;
    array = grown;
}

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Pads 0 to 3 read the XInput layout, the others the mapped layout (or raw numbers).
struct CodePair {
    int32_t xinput;
    int32_t directInput;
};
// The row is the script constant minus 32769, so the order of rows is fixed: buttons first, then
// the four axes. Constant 32769 is row 0 and becomes 12 on an XInput slot and 0 on the others. In
// the XInput column axes 1 and 3 carry the negate flag.
constexpr CodePair kConstantCodes[] = {
    {12, 0}, {13, 1},
    {14, 2}, {15, 3},
    {8, 4},  {9, 5},
    {10, 6}, {11, 7},
    {5, 8},  {4, 9},
    {6, 10}, {7, 11},
    {0, 12}, {1, 13},
    {2, 14}, {3, 15},
    {0, 0},  {GAMEPAD_CODE_NEGATE + 1, 1},
    {2, 2},  {GAMEPAD_CODE_NEGATE + 3, 3},
};
static_assert(std::size(kConstantCodes) == GAMEPAD_CONSTANT_BUTTONS + GAMEPAD_CONSTANT_AXES);

int32_t MapCode(int32_t pad, int32_t code)
{
    if (code < GAMEPAD_FIRST_CONSTANT)
        return code;
    // Code 32768 itself gives row -1 and so counts as unknown, like codes past the table's end.
    const int32_t row = code - GAMEPAD_FIRST_CONSTANT - 1;
    const bool known = row >= 0 && row < static_cast<int32_t>(std::size(kConstantCodes));
    // On these slots an unknown constant becomes code 0, while the other slots get it back
    // unchanged.
    if (pad < GAMEPAD_XINPUT_SLOTS)
        return known ? kConstantCodes[row].xinput : 0;
    return known ? kConstantCodes[row].directInput : code;
}
} // namespace

CGamepad::CGamepad(int32_t buttons, int32_t axes, int32_t options)
    : m_buttonCount(std::max(buttons, 0)), m_axisCount(std::max(axes, 0)), m_optionCount(std::max(options, 0))
{
    m_previousButtons = NewZeroed<float>(m_buttonCount);
    m_buttons = NewZeroed<float>(m_buttonCount);
    m_axes = NewZeroed<float>(m_axisCount);
    m_previousAxes = NewZeroed<float>(m_axisCount);
    m_options = NewZeroed<GamepadOption>(m_optionCount);
    // Reset() leaves the options in this same undefined state.
    for (int32_t i = 0; i < m_optionCount; ++i)
        RValue_SetUndefined(&m_options[i].value);
}

CGamepad::~CGamepad()
{
    delete[] m_previousButtons;
    delete[] m_buttons;
    delete[] m_axes;
    delete[] m_previousAxes;
    delete[] m_hats;
    delete[] m_previousHats;
    delete[] m_guid;
    // The values are released while the array still exists. The option names are not freed,
    // because AddOption() stores the caller's pointer.
    for (int32_t i = 0; i < m_optionCount; ++i)
        RValue_Free(&m_options[i].value);
    delete[] m_options;
    ReleaseMapping();
}

// A listed mapping belongs to the list in Gamepad_Mapping.cpp and several pads may point at it, so
// only an unlisted one, made by SetMapping(), is deleted.
void CGamepad::ReleaseMapping()
{
    if (m_mapping != nullptr && m_mapping->listed == 0)
        delete m_mapping;
    m_mapping = nullptr;
}

// The event is raised only when the stored value changes, but the reset runs on each call with 0,
// even if the pad was already disconnected.
void CGamepad::SetConnected(uint8_t connected)
{
    const uint8_t old = m_connected;
    m_connected = connected;
    if (old != connected) {
        const int32_t map = CreateDsMap(2, "event_type", 0.0, connected != 0 ? "gamepad discovered" : "gamepad lost",
                                        "pad_index", static_cast<double>(Gamepad_IndexOf(this)), nullptr);
        if (map >= 0)
            Async_QueueMapEvent(map, kSystemEvent);
    }
    if (connected == 0)
        Reset();
}

void CGamepad::SetDescription(const char* text)
{
    // Text longer than 511 characters is cut to fit, so it never compares equal to the stored copy
    // and is written again on each call.
    if (text == nullptr || std::strncmp(text, m_description, sizeof m_description) == 0)
        return;
    std::snprintf(m_description, sizeof m_description, "%s", text);
}

void CGamepad::SetGuid(const uint8_t guid[16])
{
    ReleaseMapping();
    delete[] m_guid;
    // Sixteen bytes make 32 digits plus the terminator. Each snprintf writes two digits and a
    // terminator that the next one overwrites, so bytes 3 and 10 give "030a".
    m_guid = new char[33];
    for (int32_t i = 0; i < 16; ++i)
        std::snprintf(m_guid + 2 * i, 3, "%02x", guid[i]);
    m_mapping = GamepadMapping_FindForGuid(guid);
}

void CGamepad::SetMapping(const char* text)
{
    // The old mapping goes before the text is parsed, so the text must not point into it, and a
    // failed parse leaves the pad with no mapping.
    ReleaseMapping();
    m_mapping = text != nullptr ? GamepadMapping_Parse(text) : nullptr;
}

void CGamepad::ClearMapping()
{
    ReleaseMapping();
}

std::string CGamepad::GetMappingString() const
{
    return m_mapping != nullptr ? GamepadMapping_ToString(*m_mapping) : std::string();
}

// A disconnected pad reports 0 although its arrays keep their size; PushState() and the value
// queries use the stored count.
int32_t CGamepad::GetButtonCount() const
{
    return m_connected != 0 ? m_buttonCount : 0;
}

int32_t CGamepad::GetAxisCount() const
{
    return m_connected != 0 ? m_axisCount : 0;
}

int32_t CGamepad::GetHatCount() const
{
    return m_connected != 0 ? m_hatCount : 0;
}

int32_t CGamepad::GetHatValue(int32_t hat) const
{
    return hat >= 0 && hat < m_hatCount ? m_hats[hat] : 0;
}

float CGamepad::AxisValue(int32_t code) const
{
    if (code < 0)
        return 0.0f;
    // With this flag the axis is read from a button: 0x1003 returns the value of button 3, with no
    // dead zone applied.
    if ((code & GAMEPAD_CODE_AXIS_BUTTON) != 0) {
        const int32_t n = code & ~GAMEPAD_CODE_AXIS_BUTTON;
        return n < m_buttonCount ? m_buttons[n] : 0.0f;
    }
    const float sign = (code & GAMEPAD_CODE_NEGATE) != 0 ? -1.0f : 1.0f;
    const int32_t n = code & ~GAMEPAD_CODE_NEGATE;
    if (n >= m_axisCount)
        return 0.0f;
    const float v = m_axes[n];
    const float d = m_axisDeadZone;
    // Written as a negated test so that a NaN dead zone also ends here and the raw value is
    // returned.
    if (!(d > 0.0f))
        return v * sign;
    if (std::fabs(v) < d)
        return 0.0f;
    const float g = v >= 0.0f ? 1.0f : -1.0f;
    // Keeps the division below from dividing by zero when the dead zone is 1.
    if (d >= 1.0f)
        return g * sign;
    // Stretches what lies beyond the dead zone over the full range, so the value rises from 0 at
    // its edge instead of jumping. With d 0.2 and v -0.6 this is (0.6 - 0.2) / 0.8 = 0.5, given
    // back as -0.5, or 0.5 for a negated code.
    return (std::fabs(v) - d) / (1.0f - d) * g * sign;
}

// A button code's value, now or at the previous poll; axis-as-button codes read one side of the
// axis, the negated dead zone marking where the positive side starts.
float CGamepad::CodeValue(int32_t code, bool previous) const
{
    if (code < 0)
        return 0.0f;
    if ((code & GAMEPAD_CODE_AXIS_BUTTON) != 0) {
        const int32_t n = code & ~(GAMEPAD_CODE_AXIS_BUTTON | GAMEPAD_CODE_NEGATIVE_SIDE | GAMEPAD_CODE_IGNORED);
        if (n >= m_axisCount)
            return 0.0f;
        const float v = previous ? m_previousAxes[n] : m_axes[n];
        const float d = m_axisDeadZone;
        // With a dead zone of 0.2, a reading of -0.5 gives 0.5 on the negative side and 0 on the
        // positive side. Unlike AxisValue(), nothing is rescaled.
        if ((code & GAMEPAD_CODE_NEGATIVE_SIDE) != 0)
            return v < -d ? std::fabs(v) : 0.0f;
        return v > -d ? v : 0.0f;
    }
    if (code >= m_buttonCount)
        return 0.0f;
    return previous ? m_previousButtons[code] : m_buttons[code];
}

float CGamepad::ButtonValue(int32_t code) const
{
    return CodeValue(code, false);
}

bool CGamepad::ButtonDown(int32_t code) const
{
    // CodeValue() returns 0 for a button that does not exist, which would count as down if the
    // threshold were 0 or less, so such codes are turned away first.
    if (code < 0 || ((code & GAMEPAD_CODE_AXIS_BUTTON) == 0 && code >= m_buttonCount))
        return false;
    return CodeValue(code, false) >= m_buttonThreshold;
}

bool CGamepad::ButtonPressed(int32_t code) const
{
    // True for the one poll in which the value crosses the threshold: 0.2 then 0.7 with a
    // threshold of 0.5. Both polls are measured against the present threshold, so changing it
    // between polls can itself make an edge.
    return ButtonDown(code) && CodeValue(code, true) < m_buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t code) const
{
    if (code < 0 || ((code & GAMEPAD_CODE_AXIS_BUTTON) == 0 && code >= m_buttonCount))
        return false;
    return CodeValue(code, false) < m_buttonThreshold && CodeValue(code, true) >= m_buttonThreshold;
}

void CGamepad::SetVibration(float left, float right)
{
    m_vibrationLeft = Clamp01(left);
    m_vibrationRight = Clamp01(right);
}

void CGamepad::PushState(const float* buttons, const float* axes)
{
    // The old values must be saved before the new ones overwrite them, or no edge would ever show.
    // This happens even when the given array is null, so a press stops being reported after such a
    // push.
    if (m_buttonCount > 0)
        std::copy_n(m_buttons, m_buttonCount, m_previousButtons);
    if (m_axisCount > 0)
        std::copy_n(m_axes, m_axisCount, m_previousAxes);
    if (buttons != nullptr && m_buttonCount > 0)
        std::copy_n(buttons, m_buttonCount, m_buttons);
    if (axes != nullptr && m_axisCount > 0)
        std::copy_n(axes, m_axisCount, m_axes);
}

void CGamepad::PushStateWithHats(const float* buttons, const float* axes, const int32_t* hats)
{
    PushState(buttons, axes);
    if (m_hatCount > 0) {
        std::copy_n(m_hats, m_hatCount, m_previousHats);
        if (hats != nullptr)
            std::copy_n(hats, m_hatCount, m_hats);
    }
}

void CGamepad::Resize(int32_t buttons, int32_t axes)
{
    buttons = std::max(buttons, 0);
    axes = std::max(axes, 0);
    if (buttons != m_buttonCount) {
        // Both arrays are regrown before the count is stored, since each copy needs the old count.
        Regrow(m_buttons, m_buttonCount, buttons);
        Regrow(m_previousButtons, m_buttonCount, buttons);
        m_buttonCount = buttons;
    }
    if (axes != m_axisCount) {
        Regrow(m_axes, m_axisCount, axes);
        Regrow(m_previousAxes, m_axisCount, axes);
        m_axisCount = axes;
    }
}

void CGamepad::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats)
{
    Resize(buttons, axes);
    hats = std::max(hats, 0);
    if (hats != m_hatCount) {
        Regrow(m_hats, m_hatCount, hats);
        Regrow(m_previousHats, m_hatCount, hats);
        m_hatCount = hats;
    }
}

void CGamepad::Reset()
{
    std::fill_n(m_buttons, m_buttonCount, 0.0f);
    std::fill_n(m_previousButtons, m_buttonCount, 0.0f);
    std::fill_n(m_axes, m_axisCount, 0.0f);
    std::fill_n(m_previousAxes, m_axisCount, 0.0f);
    std::fill_n(m_hats, m_hatCount, 0);
    std::fill_n(m_previousHats, m_hatCount, 0);
    for (int32_t i = 0; i < m_optionCount; ++i) {
        // Clearing the name is what frees the slot for AddOption().
        m_options[i].name = nullptr;
        m_options[i].set = 0;
        RValue_Free(&m_options[i].value);
        RValue_SetUndefined(&m_options[i].value);
    }
}

GamepadOption* CGamepad::FindOption(const char* name)
{
    for (int32_t i = 0; i < m_optionCount && name != nullptr; ++i)
        if (m_options[i].name != nullptr && strcasecmp(m_options[i].name, name) == 0)
            return &m_options[i];
    return nullptr;
}

// Takes the first free slot and keeps the name pointer without copying it, so the text must
// outlive the option. Duplicates are not checked for; FindOption() would return the earlier slot.
// Null means that no slot is free.
GamepadOption* CGamepad::AddOption(const char* name)
{
    for (int32_t i = 0; i < m_optionCount; ++i) {
        if (m_options[i].name == nullptr) {
            m_options[i].name = name;
            m_options[i].set = 1;
            return &m_options[i];
        }
    }
    return nullptr;
}

bool CGamepad::SetOption(const char* name, const RValue* value)
{
    GamepadOption* option = FindOption(name);
    if (option == nullptr)
        return false;
    // The old value is released before the copy, so the value passed in must not be the option's
    // own. An option that was not added beforehand is refused.
    RValue_Free(&option->value);
    RValue_Copy(&option->value, value);
    option->set = 1;
    return true;
}

// Works on the array of pointers only; the pads themselves are neither created nor deleted here.
void Gamepad_SetCount(int32_t count)
{
    DebugConsole.Output("Attempting to set gamepadcount to %d\n", count);
    count = std::max(count, 0);
    if (count == g_GamepadCount)
        return;
    Regrow(g_Gamepads, g_GamepadCount, count);
    g_GamepadCount = count;
}

CGamepad* Gamepad_Get(int32_t pad)
{
    return pad >= 0 && pad < g_GamepadCount ? g_Gamepads[pad] : nullptr;
}

// A null argument matches the first empty slot.
int32_t Gamepad_IndexOf(const CGamepad* pad)
{
    for (int32_t i = 0; i < g_GamepadCount; ++i)
        if (g_Gamepads[i] == pad)
            return i;
    return -1;
}

void Gamepad_RaiseDiscoveredForAll()
{
    for (int32_t i = 0; i < g_GamepadCount; ++i) {
        if (g_Gamepads[i] == nullptr || !g_Gamepads[i]->IsConnected())
            continue;
        const int32_t map =
            CreateDsMap(2, "event_type", 0.0, "gamepad discovered", "pad_index", static_cast<double>(i), nullptr);
        if (map >= 0)
            Async_QueueMapEvent(map, kSystemEvent);
    }
}

int32_t Gamepad_MapButton(int32_t pad, int32_t code)
{
    return MapCode(pad, code);
}

int32_t Gamepad_MapAxis(int32_t pad, int32_t code)
{
    return MapCode(pad, code);
}
