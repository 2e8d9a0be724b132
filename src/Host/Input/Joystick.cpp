#include "Host/Input/Joystick.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/joystick.h>
#include <string>
#include <unistd.h>

namespace host {
namespace {
constexpr const char* kSystemPattern = "/dev/input/js%d";
constexpr int32_t kJoysticks = 2;
constexpr uint32_t kAxisCentre = 32768;

struct Device {
    int fd = -1;
    JoystickPosition position;
};

Device s_devices[kJoysticks];
std::string s_pattern = kSystemPattern;

bool ValidJoystick(int32_t joystick)
{
    return joystick >= 0 && joystick < kJoysticks;
}

void Close(Device& device)
{
    if (device.fd >= 0)
        ::close(device.fd);
    device = {};
}

uint32_t AxisValue(int16_t value)
{
    return static_cast<uint32_t>(static_cast<int32_t>(value) + static_cast<int32_t>(kAxisCentre));
}

void Apply(JoystickPosition& position, const js_event& event)
{
    const uint8_t type = event.type & static_cast<uint8_t>(~JS_EVENT_INIT);
    if (type == JS_EVENT_AXIS) {
        if (event.number == 0)
            position.x = AxisValue(event.value);
        else if (event.number == 1)
            position.y = AxisValue(event.value);
    } else if (type == JS_EVENT_BUTTON && event.number < 32) {
        const uint32_t bit = 1u << event.number;
        position.buttons = event.value != 0 ? position.buttons | bit : position.buttons & ~bit;
    }
}
} // namespace

bool Joystick_Probe(int32_t joystick)
{
    if (!ValidJoystick(joystick))
        return false;
    Device& device = s_devices[joystick];
    if (device.fd >= 0)
        return true;
    char path[256];
    std::snprintf(path, sizeof path, s_pattern.c_str(), static_cast<int>(joystick));
    device.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return device.fd >= 0;
}

bool Joystick_Read(int32_t joystick, JoystickPosition* position)
{
    if (!ValidJoystick(joystick) || s_devices[joystick].fd < 0)
        return false;
    Device& device = s_devices[joystick];
    js_event event;
    for (;;) {
        const ssize_t got = ::read(device.fd, &event, sizeof event);
        if (got == static_cast<ssize_t>(sizeof event)) {
            Apply(device.position, event);
            continue;
        }
        // Nothing more waiting (a device), the end of the events (a file), or a cut record.
        if (got >= 0 || errno == EAGAIN || errno == EINTR)
            break;
        Close(device);
        return false;
    }
    *position = device.position;
    return true;
}

void Joystick_SetDevicePattern(const char* pattern)
{
    for (Device& device : s_devices)
        Close(device);
    s_pattern = pattern != nullptr ? pattern : kSystemPattern;
}

} // namespace host
