/*
 * Feeds the host's pads into the first gamepad slots and drives the DirectInput side along with
 * them. Gamepad_Start loads the mappings and starts both sides, XInput_Init creates the pad
 * objects, and XInput_Poll then handles device changes, pushes fresh state into connected pads and
 * sends their vibration back. Polling finds no pads until XInput_Init has filled the slots.
 * XInput_Shutdown deletes them and lets Gamepad_Start run again.
 */
#include "Files/IO/IO_XInput.h"

#include "Files/IO/IO_DirectInput.h"
#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Support/Support_OS_Input.h"
#include "Host/Input/Pads.h"
#include "Host/Window/GameWindow.h"

namespace {
constexpr int32_t kButtons = 16;
constexpr int32_t kAxes = 4;
constexpr uint64_t kXInputFeature = 4;

bool s_available = false;
bool s_warned = false;
bool s_started = false; // Gamepad_Start has run since the last XInput_Shutdown

// Needs both a started host layer and the feature bit in the game's settings. Without either,
// scanning and state polling do nothing, though XInput_Init still creates the pads.
bool Enabled()
{
    return s_available && (g_GeneralSettings.functionUsageMask & kXInputFeature) != 0;
}

// Headless there is no other window to lose the input to.
bool GameWindowActive()
{
    return host::GameWindowHandle() == nullptr || OS_WindowHasFocus();
}

const char* DescriptionOf(int32_t subType)
{
    switch (subType) {
    case 1:
        return "XInput STANDARD GAMEPAD";
    case 2:
        return "XInput WHEEL";
    case 3:
        return "XInput ARCADE STICK";
    case 4:
        return "XInput FLIGHT STICK";
    case 5:
        return "XInput DANCE PAD";
    case 6:
    case 7:
    case 11:
        return "XInput GUITAR";
    case 8:
        return "XInput DRUM KIT";
    case 19:
        return "XInput ARCADE PAD";
    default:
        return "XInput device";
    }
}

// The description is cleared just on the change from connected to lost, so repeated scans of an
// empty slot don't set it again.
void Lose(CGamepad* pad)
{
    if (pad->IsConnected())
        pad->SetDescription("");
    pad->SetConnected(0);
}

void Apply(int32_t user, CGamepad* pad, const host::XPadState& state)
{
    float buttons[kButtons];
    for (int32_t b = 0; b < kButtons; ++b)
        buttons[b] = (state.buttons & (1u << b)) != 0 ? 1.0f : 0.0f;
    // Slots 10 and 11 carry the triggers, so this must follow the loop, which fills them from the
    // button bits. A trigger at 255 gives 255 / 256, just under 1.
    buttons[10] = static_cast<float>(state.leftTrigger) / 256.0f;
    buttons[11] = static_cast<float>(state.rightTrigger) / 256.0f;
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    const float axes[kAxes] = {state.thumbLX / 32768.0f, state.thumbLY / 32768.0f, state.thumbRX / 32768.0f,
                               state.thumbRY / 32768.0f};
    pad->PushState(buttons, axes);
    // Scales strengths of 0 to 1 to the 16-bit motor range, dropping the fraction: 0.5 becomes
    // 32767.
    host::XPad_SetVibration(user, static_cast<uint16_t>(pad->m_vibrationLeft * 65535.0f),
                            static_cast<uint16_t>(pad->m_vibrationRight * 65535.0f));
}

// What a device change does: rescan the users, re-enumerate the other pads, probe the joysticks.
void DeviceChanged()
{
    XInput_ScanConnections();
    if (!g_DirectInputDisabled)
        DInput_RefreshDevices();
    if (g_JoystickDeviceChange != nullptr)
        g_JoystickDeviceChange();
}
} // namespace

void (*g_JoystickDeviceChange)() = nullptr;

void Gamepad_Start()
{
    if (s_started)
        return;
    // Set before the work below, so a nested call returns at once.
    s_started = true;
    Gamepad_LoadMappings();
    XInput_Load();
    if (!g_DirectInputDisabled)
        Gamepad_CreateSlots();
    DInput_Init();
}

void XInput_Load()
{
    s_available = host::Pads_Start();
}

bool XInput_IsAvailable()
{
    return s_available;
}

void XInput_WarnMissing()
{
    if (s_available || s_warned)
        return;
    // Not reset by XInput_Shutdown, so the warning appears once per run.
    s_warned = true;
    DebugConsole.Output("!!!!! %s not found. Gamepad support disabled", "SDL game controller support");
}

void XInput_Init(int32_t directInputSlots)
{
    // The count covers both kinds: XInput pads come first, so a user number is also its slot
    // index, and the DirectInput slots follow.
    Gamepad_SetCount(directInputSlots + GAMEPAD_XINPUT_SLOTS);
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS; ++user)
        g_Gamepads[user] = new CGamepad(kButtons, kAxes);
    if (!g_DirectInputDisabled)
        DInput_AssignPadSlots(g_Gamepads + GAMEPAD_XINPUT_SLOTS, directInputSlots);
    if (Enabled()) {
        // The change result can be dropped because a full scan follows anyway.
        host::Pads_Update();
        XInput_ScanConnections();
    }
}

void XInput_ScanConnections()
{
    if (!Enabled())
        return;
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS && user < g_GamepadCount; ++user) {
        CGamepad* pad = g_Gamepads[user];
        if (pad == nullptr)
            continue;
        host::XPadState state;
        // A failed state read is what marks a user as having no pad.
        if (!host::XPad_GetState(user, &state)) {
            Lose(pad);
            continue;
        }
        // A pad already connected keeps its description; the subtype is asked for only on arrival.
        if (pad->IsConnected())
            continue;
        pad->SetConnected(1);
        int32_t subType = 0;
        if (host::XPad_GetSubType(user, &subType))
            pad->SetDescription(DescriptionOf(subType));
    }
}

void XInput_Poll()
{
    // Comes before the feature and focus tests, so device changes are handled even while the
    // window is inactive.
    if (host::Pads_Update())
        DeviceChanged();
    if (!g_DirectInputDisabled)
        DInput_Poll();
    // Without focus neither button state nor vibration is passed on.
    if (!Enabled() || !GameWindowActive())
        return;
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS && user < g_GamepadCount; ++user) {
        CGamepad* pad = g_Gamepads[user];
        if (pad == nullptr || !pad->IsConnected())
            continue;
        host::XPadState state;
        if (host::XPad_GetState(user, &state))
            Apply(user, pad, state);
        else
            Lose(pad);
    }
}

void XInput_Shutdown()
{
    // Walks the whole count, DirectInput slots included, so the count may drop to 0 only
    // afterwards. Null slots are harmless to delete.
    for (int32_t i = 0; i < g_GamepadCount; ++i) {
        delete g_Gamepads[i];
        g_Gamepads[i] = nullptr;
    }
    Gamepad_SetCount(0);
    if (!g_DirectInputDisabled)
        DInput_Shutdown();
    s_started = false;
}
