/*
 * Tracks attached devices by SDL instance id and opens each one either as a game controller in one
 * of four user slots or as a raw pad. Pads_Start must succeed first; after that each Pads_Update
 * refreshes SDL and, when the list of ids has changed, lets Reassign close and open handles. The
 * state readers work on those handles and never open devices themselves. Pads_Stop closes
 * everything, the joysticks of Joystick.cpp included, before SDL's subsystem is shut down.
 */
#include "Host/Input/Pads.h"

#include "Host/Input/Joystick.h"

#include "Host/Os/SdlLibrary.h"

#include <algorithm>

namespace host {
namespace {
bool s_started = false;
// Instance ids in SDL's device order, as of the last change Pads_Update saw.
std::vector<SDL_JoystickID> s_attached;
// The index is the user number; null marks a free user. An open handle here is owned and must be
// closed.
SDL_GameController* s_users[XPAD_USERS] = {};

// Owns its open joystick, but has no destructor: whoever removes an entry closes the handle first.
struct RawPad {
    SDL_JoystickID id;
    SDL_Joystick* joystick;
};
std::vector<RawPad> s_rawPads;

// Device indexes shift when something is unplugged, while an instance id stays with its device as
// long as it is attached, so ids are what gets stored and compared.
std::vector<SDL_JoystickID> AttachedIds()
{
    std::vector<SDL_JoystickID> ids;
    const int count = Sdl().NumJoysticks();
    for (int i = 0; i < count; ++i)
        ids.push_back(Sdl().JoystickGetDeviceInstanceID(i));
    return ids;
}

bool Attached(SDL_JoystickID id)
{
    return std::find(s_attached.begin(), s_attached.end(), id) != s_attached.end();
}

// The joystick belongs to the controller and must not be closed separately.
SDL_JoystickID IdOf(SDL_GameController* controller)
{
    return Sdl().JoystickInstanceID(Sdl().GameControllerGetJoystick(controller));
}

bool HeldByUser(SDL_JoystickID id)
{
    for (SDL_GameController* controller : s_users)
        if (controller != nullptr && IdOf(controller) == id)
            return true;
    return false;
}

// Closes what went away; new controllers take the lowest free users, new joysticks a raw pad.
void Reassign()
{
    // Closing comes before opening, so a user freed here can be taken by a new controller in the
    // same pass.
    for (SDL_GameController*& controller : s_users) {
        if (controller != nullptr && !Attached(IdOf(controller))) {
            Sdl().GameControllerClose(controller);
            controller = nullptr;
        }
    }
    std::erase_if(s_rawPads, [](const RawPad& pad) {
        if (Attached(pad.id))
            return false;
        Sdl().JoystickClose(pad.joystick);
        return true;
    });
    const int count = Sdl().NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = Sdl().JoystickGetDeviceInstanceID(i);
        if (Sdl().IsGameController(i)) {
            // A controller that already has a user keeps it, even if its device index has moved.
            if (HeldByUser(id))
                continue;
            // With users 0 and 2 held, a new controller becomes user 1. When all four are held the
            // loop ends without opening it, and it is tried again at the next device change. A
            // failed open leaves the user null and so still free.
            for (SDL_GameController*& controller : s_users) {
                if (controller == nullptr) {
                    controller = Sdl().GameControllerOpen(i);
                    break;
                }
            }
        } else if (std::none_of(s_rawPads.begin(), s_rawPads.end(), [&](const RawPad& pad) { return pad.id == id; })) {
            // A joystick that cannot be opened gets no entry, so each raw pad has a valid handle.
            if (SDL_Joystick* joystick = Sdl().JoystickOpen(i))
                s_rawPads.push_back({id, joystick});
        }
    }
}

// Out-of-range numbers give null, the same answer as a free user, so callers need one check.
SDL_GameController* User(int32_t user)
{
    return user >= 0 && user < XPAD_USERS ? s_users[user] : nullptr;
}

// Scales 0 to 32767 down to 0 to 255, rounding down: 16384 * 255 / 32767 gives 127, and 32767
// gives 255. Negative readings count as 0.
uint8_t TriggerByte(Sint16 value)
{
    return static_cast<uint8_t>(std::clamp<int>(value, 0, 32767) * 255 / 32767);
}

// The negative side reaches one step further, so each side has its own divisor: 32767 gives
// exactly 1.0 and -32768 exactly -1.0.
float RawAxis(Sint16 value)
{
    return value >= 0 ? static_cast<float>(value) / 32767.0f : static_cast<float>(value) / 32768.0f;
}
} // namespace

bool Pads_Start()
{
    if (s_started)
        return true;
    // The library has to be loaded before the first use of Sdl().
    if (SdlLoad() == nullptr)
        return false;
    // Pads keep reporting while the window is in the background; the back ends decide what to read.
    Sdl().SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (Sdl().InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    // Device changes are found by Pads_Update; the window's event queue never fills with them.
    Sdl().JoystickEventState(SDL_IGNORE);
    Sdl().GameControllerEventState(SDL_IGNORE);
    s_started = true;
    // With an empty list, the first Pads_Update sees devices that were already plugged in as new
    // and opens them.
    s_attached.clear();
    return true;
}

void Pads_Stop()
{
    if (!s_started)
        return;
    // Handles are closed while the subsystem still runs; quitting it comes last.
    Joystick_CloseAll();
    for (SDL_GameController*& controller : s_users) {
        if (controller != nullptr)
            Sdl().GameControllerClose(controller);
        controller = nullptr;
    }
    for (const RawPad& pad : s_rawPads)
        Sdl().JoystickClose(pad.joystick);
    s_rawPads.clear();
    s_attached.clear();
    Sdl().QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

bool Pads_Update()
{
    if (!s_started)
        return false;
    // With SDL's events ignored, this call is what brings in new readings and notices attached or
    // removed devices.
    Sdl().JoystickUpdate();
    std::vector<SDL_JoystickID> ids = AttachedIds();
    // The comparison includes the order, so one device swapped for another counts as a change even
    // though the number is the same.
    if (ids == s_attached)
        return false;
    // Must come before Reassign, which judges through Attached what has gone away.
    s_attached = std::move(ids);
    Reassign();
    return true;
}

bool XPad_GetState(int32_t user, XPadState* state)
{
    SDL_GameController* controller = User(user);
    // A device unplugged since the last reassignment still holds its user, so the attachment is
    // checked too. On false, *state is left as it was.
    if (controller == nullptr || !Sdl().GameControllerGetAttached(controller))
        return false;
    struct Bit {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    static constexpr Bit kBits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},
        {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},
        {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},
        {SDL_CONTROLLER_BUTTON_Y, 0x8000},
    };
    *state = {};
    for (const Bit& bit : kBits)
        if (Sdl().GameControllerGetButton(controller, bit.button) != 0)
            state->buttons |= bit.bit;
    state->leftTrigger = TriggerByte(Sdl().GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state->rightTrigger = TriggerByte(Sdl().GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL's Y grows downwards; the bitwise complement flips it and keeps both ends exact.
    state->thumbLX = Sdl().GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    // ~y equals -y - 1: -32768 becomes 32767 and 32767 becomes -32768, where plain negation of
    // -32768 would not fit in 16 bits. A centred 0 reads as -1.
    state->thumbLY = static_cast<int16_t>(~Sdl().GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    state->thumbRX = Sdl().GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    state->thumbRY = static_cast<int16_t>(~Sdl().GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

bool XPad_GetSubType(int32_t user, int32_t* subType)
{
    SDL_GameController* controller = User(user);
    if (controller == nullptr)
        return false;
    // A type without a case reports 0 and still returns true; false means only that no controller
    // holds the user.
    switch (Sdl().JoystickGetType(Sdl().GameControllerGetJoystick(controller))) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
        *subType = 1;
        break;
    case SDL_JOYSTICK_TYPE_WHEEL:
        *subType = 2;
        break;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
        *subType = 3;
        break;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        *subType = 4;
        break;
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
        *subType = 5;
        break;
    case SDL_JOYSTICK_TYPE_GUITAR:
        *subType = 6;
        break;
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
        *subType = 8;
        break;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
        *subType = 19;
        break;
    default:
        *subType = 0;
        break;
    }
    return true;
}

void XPad_SetVibration(int32_t user, uint16_t left, uint16_t right)
{
    // Renewed on every poll; the duration only bounds a rumble left running by a stalled game.
    constexpr Uint32 kRumbleMilliseconds = 1000;
    // Each call replaces the rumble before it, so two zero speeds stop the motors.
    if (SDL_GameController* controller = User(user))
        Sdl().GameControllerRumble(controller, left, right, kRumbleMilliseconds);
}

std::vector<RawPadInfo> RawPads_List()
{
    std::vector<RawPadInfo> list;
    for (const RawPad& pad : s_rawPads) {
        RawPadInfo info;
        info.id = pad.id;
        const uint16_t vendor = Sdl().JoystickGetVendor(pad.joystick);
        const uint16_t product = Sdl().JoystickGetProduct(pad.joystick);
        // Both numbers are stored low byte first: vendor 0x1234 and product 0x5678 start the array
        // with 34 12 78 56.
        const uint8_t guid[16] = {static_cast<uint8_t>(vendor),
                                  static_cast<uint8_t>(vendor >> 8),
                                  static_cast<uint8_t>(product),
                                  static_cast<uint8_t>(product >> 8),
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  'P',
                                  'I',
                                  'D',
                                  'V',
                                  'I',
                                  'D'};
        std::copy(std::begin(guid), std::end(guid), info.productGuid);
        const char* name = Sdl().JoystickName(pad.joystick);
        // SDL may give no name, and a std::string must not be built from null.
        info.name = name != nullptr ? name : "";
        // SDL reports an error as -1, which the lower bound turns into 0. The upper bound matches
        // the array sizes of RawPadState.
        info.buttons = std::clamp(Sdl().JoystickNumButtons(pad.joystick), 0, RAW_PAD_MAX_BUTTONS);
        info.axes = std::clamp(Sdl().JoystickNumAxes(pad.joystick), 0, RAW_PAD_MAX_AXES);
        info.hats = std::clamp(Sdl().JoystickNumHats(pad.joystick), 0, RAW_PAD_MAX_HATS);
        list.push_back(std::move(info));
    }
    return list;
}

bool RawPad_Read(int32_t id, RawPadState* state)
{
    // Pads are looked up by instance id, so an id kept from RawPads_List stops matching once its
    // device has been removed.
    const auto pad = std::find_if(s_rawPads.begin(), s_rawPads.end(), [&](const RawPad& p) { return p.id == id; });
    if (pad == s_rawPads.end() || !Sdl().JoystickGetAttached(pad->joystick))
        return false;
    *state = {};
    // The same limits as in RawPads_List, here keeping the writes inside the arrays; entries past
    // the device's own count stay 0.
    const int buttons = std::clamp(Sdl().JoystickNumButtons(pad->joystick), 0, RAW_PAD_MAX_BUTTONS);
    for (int i = 0; i < buttons; ++i)
        state->buttons[i] = Sdl().JoystickGetButton(pad->joystick, i) != 0 ? 1.0f : 0.0f;
    const int axes = std::clamp(Sdl().JoystickNumAxes(pad->joystick), 0, RAW_PAD_MAX_AXES);
    for (int i = 0; i < axes; ++i)
        state->axes[i] = RawAxis(Sdl().JoystickGetAxis(pad->joystick, i));
    const int hats = std::clamp(Sdl().JoystickNumHats(pad->joystick), 0, RAW_PAD_MAX_HATS);
    // Keeps the four direction bits; up and right together read as 1 + 2 = 3.
    for (int i = 0; i < hats; ++i)
        state->hats[i] = Sdl().JoystickGetHat(pad->joystick, i) & 0x0F;
    return true;
}

} // namespace host
