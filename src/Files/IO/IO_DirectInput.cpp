/*
 * Keeps a list of the attached raw pads and feeds the buttons, axes and hats of each into one of
 * eight reusable CGamepad objects. The slot objects are created first, then the devices are
 * enumerated and given slots; from then on a poll copies their state and a refresh matches the
 * list to what is attached now. The device list and the free list share the slots, and a slot is
 * either free or held by one device. A device that found no free slot stays listed with a null
 * pad, and polling passes over it.
 */
#include "Files/IO/IO_DirectInput.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/IO_XInput.h"
#include "Host/Input/Pads.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int32_t kSlots = 8;
constexpr int32_t kSlotButtons = 128;
constexpr int32_t kSlotAxes = 40;
constexpr int32_t kMappedButtons = 17; // the 16 standard buttons, then "back"
constexpr int32_t kMappedAxes = 4;
constexpr int32_t kBackEntry = 20;
constexpr int32_t kFirstAxisEntry = 16;
constexpr uint32_t kLostCode = 0x8007001E;

struct DInputDevice {
    host::RawPadInfo info;
    CGamepad* pad = nullptr;
};

std::vector<DInputDevice> s_devices; // the device enumerated last first
CGamepad* s_slots[kSlots] = {};
std::vector<CGamepad*> s_freeSlots; // popped from the back

std::vector<DInputDevice> Enumerate()
{
    std::vector<DInputDevice> devices;
    // Inserting at the front reverses the host's order: pads listed as A, B, C are stored as C, B,
    // A, and slots are handed out in the stored order.
    for (host::RawPadInfo& info : host::RawPads_List())
        devices.insert(devices.begin(), DInputDevice{std::move(info), nullptr});
    return devices;
}

// Takes the next free slot, or leaves the pad null when none is left. The slot is described by the
// mapping's name if it has a mapping, otherwise by the device's own name.
void Attach(DInputDevice& device)
{
    if (s_freeSlots.empty())
        return;
    device.pad = s_freeSlots.back();
    s_freeSlots.pop_back();
    device.pad->SetGuid(device.info.productGuid);
    const GamepadMapping* mapping = device.pad->GetMapping();
    device.pad->SetDescription(mapping != nullptr ? mapping->name.c_str() : device.info.name.c_str());
}

void Release(DInputDevice& device)
{
    if (device.pad == nullptr)
        return;
    // The slot is marked disconnected and unnamed before it goes back, and being on top of the
    // stack it is the next one Attach hands out.
    device.pad->SetConnected(0);
    device.pad->SetDescription("");
    s_freeSlots.push_back(device.pad);
    device.pad = nullptr;
}

float EntryValue(const GamepadMappingEntry& entry, const host::RawPadState& raw, const host::RawPadInfo& info,
                 bool axisAsTrigger)
{
    switch (entry.kind) {
    case GAMEPAD_ENTRY_AXIS:
        if (entry.index >= static_cast<uint32_t>(info.axes))
            return 0.0f;
        // A trigger rests at one end of its axis, so the value is moved to 0..1: -1 gives 0, 0
        // gives 0.5 and 1 gives 1.
        return axisAsTrigger ? (raw.axes[entry.index] + 1.0f) * 0.5f : raw.axes[entry.index];
    case GAMEPAD_ENTRY_BUTTON:
        return entry.index < static_cast<uint32_t>(info.buttons) ? raw.buttons[entry.index] : 0.0f;
    case GAMEPAD_ENTRY_HAT:
        return entry.index < static_cast<uint32_t>(info.hats) && (raw.hats[entry.index] & entry.hatMask) != 0 ? 1.0f
                                                                                                              : 0.0f;
    default:
        return 0.0f;
    }
}

// The standard 17 buttons and 4 axes first, then the raw buttons and axes the mapping left out.
void ApplyMapping(CGamepad* pad, const GamepadMapping& mapping, const host::RawPadState& raw,
                  const host::RawPadInfo& info)
{
    bool buttonUsed[host::RAW_PAD_MAX_BUTTONS] = {};
    bool axisUsed[host::RAW_PAD_MAX_AXES] = {};
    std::vector<float> buttons, axes;
    for (int32_t out = 0; out < kMappedButtons; ++out) {
        // Outputs 0 to 15 read the entries of the same index and output 16 reads entry 20, because
        // entries 16 to 19 hold the four axes.
        const GamepadMappingEntry& entry = mapping.entries[out < 16 ? out : kBackEntry];
        buttons.push_back(EntryValue(entry, raw, info, true));
        if (entry.kind == GAMEPAD_ENTRY_BUTTON && entry.index < static_cast<uint32_t>(info.buttons))
            buttonUsed[entry.index] = true;
    }
    for (int32_t out = 0; out < kMappedAxes; ++out) {
        const GamepadMappingEntry& entry = mapping.entries[kFirstAxisEntry + out];
        axes.push_back(EntryValue(entry, raw, info, false));
        if (entry.kind == GAMEPAD_ENTRY_AXIS && entry.index < static_cast<uint32_t>(info.axes))
            axisUsed[entry.index] = true;
    }
    // Unmapped buttons follow the standard ones in raw order: with 12 raw buttons of which 10 are
    // mapped, the pad reports 17 + 2 = 19 buttons.
    for (int32_t b = 0; b < info.buttons; ++b)
        if (!buttonUsed[b])
            buttons.push_back(raw.buttons[b]);
    for (int32_t a = 0; a < info.axes; ++a)
        if (!axisUsed[a])
            axes.push_back(raw.axes[a]);
    pad->Resize(static_cast<int32_t>(buttons.size()), static_cast<int32_t>(axes.size()));
    pad->PushState(buttons.data(), axes.data());
}

void PollDevice(DInputDevice& device)
{
    host::RawPadState raw;
    // A failed read only marks the slot disconnected. The device keeps it and is read again at the
    // next poll, so a later success connects it again.
    if (!host::RawPad_Read(device.info.id, &raw)) {
        device.pad->SetConnected(0);
        DebugConsole.Output("Lost device -> %s - %08x\n", device.info.name.c_str(), kLostCode);
        return;
    }
    if (const GamepadMapping* mapping = device.pad->GetMapping()) {
        ApplyMapping(device.pad, *mapping, raw, device.info);
    } else {
        device.pad->ResizeWithHats(device.info.buttons, device.info.axes, device.info.hats);
        device.pad->PushStateWithHats(raw.buttons, raw.axes, raw.hats);
    }
    device.pad->SetConnected(1);
}
} // namespace

void Gamepad_CreateSlots()
{
    s_freeSlots.clear();
    for (int32_t i = 0; i < kSlots; ++i)
        s_slots[i] = new CGamepad(kSlotButtons, kSlotAxes);
    // Pushed from 7 down to 0, since the list is popped from the back and slot 0 has to come out
    // first.
    for (int32_t i = kSlots - 1; i >= 0; --i)
        s_freeSlots.push_back(s_slots[i]);
}

int32_t DInput_Init()
{
    if (!g_DirectInputDisabled) {
        host::Pads_Update();
        s_devices = Enumerate();
    }
    XInput_Init(g_DirectInputDisabled ? 0 : kSlots);
    return static_cast<int32_t>(s_devices.size());
}

void DInput_AssignPadSlots(CGamepad** table, int32_t n)
{
    int32_t given = 0;
    // The list order decides who gets a slot when there are more devices than n; the table still
    // receives its slots whether or not a device holds them.
    for (DInputDevice& device : s_devices) {
        if (given++ >= n)
            break;
        Attach(device);
    }
    for (int32_t i = 0; i < kSlots && i < n; ++i)
        table[i] = s_slots[i];
}

void DInput_RefreshDevices()
{
    std::vector<DInputDevice> found = Enumerate();
    for (DInputDevice& device : found) {
        const auto known = std::find_if(s_devices.begin(), s_devices.end(),
                                        [&](const DInputDevice& old) { return old.info.id == device.info.id; });
        if (known != s_devices.end()) {
            // The slot moves over to the new entry. Nulling the old one makes the release loop
            // below skip it, so only devices that are gone give up their slots.
            device.pad = known->pad;
            known->pad = nullptr;
        } else {
            Attach(device);
        }
    }
    for (DInputDevice& removed : s_devices)
        Release(removed);
    s_devices = std::move(found);
}

void DInput_Poll()
{
    for (DInputDevice& device : s_devices)
        if (device.pad != nullptr)
            PollDevice(device);
}

void DInput_Shutdown()
{
    s_devices.clear();
    s_freeSlots.clear();
    std::fill(std::begin(s_slots), std::end(s_slots), nullptr);
}
