/*
 * Plugs software joysticks into SDL and reads back the pad events that the engine queues. The
 * constructor attaches a device and opens it, the setters write raw state through the open handle,
 * and Unplug closes and detaches it. SDL holds a pointer into Device for rumble calls, so that
 * block is on the heap and keeps its address when a VirtualPad is moved.
 */
#include "support/VirtualPad.h"

#include "Files/Code/Code_String.h"
#include "Files/Run/Run_Events.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <SDL.h>

#include <cmath>
#include <stdexcept>

struct VirtualPad::Device {
    std::string name;
    std::vector<RumbleRequest> rumbles;
};

namespace {
// The userdata is the rumble list handed over at attachment; returning 0 reports success to SDL.
int Rumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<std::vector<RumbleRequest>*>(userdata)->push_back({low, high});
    return 0;
}

// Device indices shift as devices come and go, so the index is looked up by instance id at the
// time of use.
int DeviceIndexOf(SDL_Joystick* joystick)
{
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    return -1;
}

// The temporary key is freed right after the lookup. Numbers are rounded to the nearest integer,
// so 0.9999 reads as "1".
std::string TextOf(CDS_Map* map, const char* key)
{
    RValue name{};
    name.kind = KIND_UNDEFINED;
    KKSetString(&name, key);
    const DsMapEntry* entry = map->Find(name);
    RValue_Free(&name);
    if (entry == nullptr)
        return "<none>";
    if (RValue_Kind(entry->value) == KIND_STRING)
        return entry->value.pRefString->m_pText != nullptr ? entry->value.pRefString->m_pText : "";
    return std::to_string(static_cast<int>(std::lround(entry->value.val)));
}
} // namespace

VirtualPad::VirtualPad(bool controller, int buttons, int axes, int hats, uint16_t vendor, uint16_t product,
                       const char* name)
    : m_device(new Device{name, {}})
{
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        throw std::runtime_error(SDL_GetError());
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.vendor_id = vendor;
    desc.product_id = product;
    if (controller) {
        // One bit for each input present: 15 buttons give 0x7FFF and 6 axes 0x3F.
        desc.button_mask = (1u << buttons) - 1;
        desc.axis_mask = (1u << axes) - 1;
    }
    desc.name = m_device->name.c_str();
    desc.userdata = &m_device->rumbles;
    desc.Rumble = Rumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        throw std::runtime_error(SDL_GetError());
    m_joystick = SDL_JoystickOpen(index);
    if (m_joystick == nullptr)
        throw std::runtime_error(SDL_GetError());
}

VirtualPad VirtualPad::Controller(const char* name)
{
    return VirtualPad(true, 15, 6, 0, 0x1234, 0x0001, name);
}

VirtualPad VirtualPad::Joystick(int buttons, int axes, int hats, uint16_t vendor, uint16_t product, const char* name)
{
    return VirtualPad(false, buttons, axes, hats, vendor, product, name);
}

VirtualPad::VirtualPad(VirtualPad&& other) noexcept : m_device(other.m_device), m_joystick(other.m_joystick)
{
    // The emptied source returns early from its destructor, so device and subsystem are released
    // once.
    other.m_device = nullptr;
    other.m_joystick = nullptr;
}

VirtualPad::~VirtualPad()
{
    if (m_device == nullptr)
        return;
    // Detaching comes before the delete because SDL can call Rumble with the list as long as the
    // device is attached.
    Unplug();
    delete m_device;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void VirtualPad::SetAxis(int axis, int16_t value)
{
    SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(m_joystick), axis, value);
}

void VirtualPad::SetButton(int button, bool down)
{
    SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(m_joystick), button, down ? 1 : 0);
}

void VirtualPad::SetHat(int hat, uint8_t mask)
{
    SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(m_joystick), hat, mask);
}

void VirtualPad::Unplug()
{
    auto* joystick = static_cast<SDL_Joystick*>(m_joystick);
    if (joystick == nullptr)
        return;
    // Looked up before the close, since the instance id is read from the open handle.
    const int index = DeviceIndexOf(joystick);
    SDL_JoystickClose(joystick);
    m_joystick = nullptr;
    if (index >= 0)
        SDL_JoystickDetachVirtual(index);
}

const std::vector<RumbleRequest>& VirtualPad::Rumbles() const
{
    // Still readable after Unplug, as only the destructor deletes the device.
    return m_device->rumbles;
}

std::vector<std::string> TakePadEvents()
{
    std::vector<std::string> events;
    int32_t count = 0;
    CDS_Map** maps = DsMapTable().Array(&count);
    for (int32_t id = 0; id < count; ++id) {
        if (maps[id] == nullptr)
            continue;
        const std::string type = TextOf(maps[id], "event_type");
        if (type == "gamepad discovered" || type == "gamepad lost")
            events.push_back(type + " " + TextOf(maps[id], "pad_index"));
    }
    Run_ClearQueuedCalls();
    return events;
}
