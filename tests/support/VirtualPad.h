#pragma once
// SDL virtual joysticks for the gamepad tests: plugged in on construction, unplugged on
// destruction or Unplug. A controller is a device SDL takes as a game controller (buttons in
// SDL's controller button order, axes left x, left y, right x, right y, left trigger, right
// trigger); a joystick is a plain device with the given counts and USB ids. Rumble requests the
// device receives are recorded.

#include <cstdint>
#include <string>
#include <vector>

struct RumbleRequest {
    uint16_t low;
    uint16_t high;
};

class VirtualPad {
public:
    static VirtualPad Controller(const char* name = "Virtual Controller");
    static VirtualPad Joystick(int buttons, int axes, int hats, uint16_t vendor, uint16_t product,
                               const char* name = "Virtual Joystick");
    VirtualPad(VirtualPad&& other) noexcept;
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    ~VirtualPad();

    // Raw SDL values: axes -32768 to 32767, buttons 0/1, hats SDL's masks (1 up, 2 right, 4 down, 8 left).
    void SetAxis(int axis, int16_t value);
    void SetButton(int button, bool down);
    void SetHat(int hat, uint8_t mask);
    void Unplug();
    bool Plugged() const { return m_joystick != nullptr; }
    const std::vector<RumbleRequest>& Rumbles() const;

    // SDL controller button numbers, for SetButton on a controller.
    static constexpr int kA = 0, kB = 1, kX = 2, kY = 3, kBack = 4, kGuide = 5, kStart = 6, kLeftStick = 7,
                         kRightStick = 8, kLeftShoulder = 9, kRightShoulder = 10, kDpadUp = 11, kDpadDown = 12,
                         kDpadLeft = 13, kDpadRight = 14;
    static constexpr int kLeftX = 0, kLeftY = 1, kRightX = 2, kRightY = 3, kLeftTrigger = 4, kRightTrigger = 5;

private:
    VirtualPad(bool controller, int buttons, int axes, int hats, uint16_t vendor, uint16_t product, const char* name);

    struct Device;
    Device* m_device = nullptr;
    void* m_joystick = nullptr;
};

// The "gamepad discovered"/"gamepad lost" maps queued since the last call, as "<event_type> <pad>",
// oldest first; the queue is emptied.
std::vector<std::string> TakePadEvents();
