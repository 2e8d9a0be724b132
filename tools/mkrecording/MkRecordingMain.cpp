// mkrecording: writes a "-playback" input file from a short text script of keys and mouse buttons
// held frame by frame, so that recorded play can be written by hand and kept beside the tests that
// replay it.
//
//   mkrecording SCRIPT -o OUTPUT
//
// Each line of the script is "wait N" (N frames with nothing held), "hold INPUTS N" (INPUTS, joined
// by "+", held for N frames) or "mouse X Y" (the mouse at X, Y from the next frame on); "#" starts a
// comment. An input is a key by the engine's vk_ name, with or without "vk_", or one letter or
// digit; a mouse button by its mb_ name; or wheel_up or wheel_down. A press or a release shows on
// the frame it changes. The file holds the keyboard and the mouse of each frame, no gamepad.
#include "Files/Function/Function_Constants.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One frame record: the last character, the typed text (1025 code units), the last key, the key
// down, the held, released and pressed flags of 256 keys; then for mouse devices 0 to 9 the last
// button and the button down, the held, released and pressed flags of 5 buttons each, the wheel up
// and down flags; then the cursor on the screen and the mouse position (device 0's, both).
constexpr size_t kFrameBytes = 5146;
constexpr size_t kKeys = 256;
constexpr size_t kLastKey = 4 + 4 * 1025;
constexpr size_t kKeyboardKey = kLastKey + 4;
constexpr size_t kHeld = kKeyboardKey + 4;
constexpr size_t kReleased = kHeld + kKeys;
constexpr size_t kPressed = kReleased + kKeys;
constexpr size_t kMouseDevices = 10;
constexpr size_t kButtons = 5;
constexpr size_t kLastButton = kPressed + kKeys;
constexpr size_t kButtonDown = kLastButton + 4 * kMouseDevices;
constexpr size_t kButtonHeld = kButtonDown + 4 * kMouseDevices;
constexpr size_t kButtonReleased = kButtonHeld + kMouseDevices * kButtons;
constexpr size_t kButtonPressed = kButtonReleased + kMouseDevices * kButtons;
constexpr size_t kWheelUp = kButtonPressed + kMouseDevices * kButtons;
constexpr size_t kWheelDown = kWheelUp + kMouseDevices;
constexpr size_t kCursor = kWheelDown + kMouseDevices;
constexpr size_t kMousePosition = kCursor + 8;
static_assert(kMousePosition + 8 == kFrameBytes);

// What is held in a frame: keys by code, mouse buttons 1 to 5, the wheel.
struct Held {
    std::array<bool, kKeys> keys{};
    std::array<bool, kButtons + 1> buttons{};
    bool wheelUp = false, wheelDown = false;
};

const char* const kUsage =
    "usage: mkrecording SCRIPT -o OUTPUT   writes a -playback input file from SCRIPT\n"
    "SCRIPT holds one step a line, '#' starting a comment:\n"
    "  wait N          N frames with nothing held\n"
    "  hold INPUTS N   INPUTS held for N frames, joined by '+' (hold right+up 20, hold mb_left 1)\n"
    "  mouse X Y       the mouse at X, Y in the window from the next frame on\n"
    "An input is a key by its vk_ name, with or without vk_ (left, f1, numpad0, shift), one letter or\n"
    "digit, a mouse button (mb_left, mb_right, mb_middle, mb_side1, mb_side2), wheel_up or wheel_down;\n"
    "N is 1 to 100000. A -playback file holds the keyboard and the mouse, no gamepad.\n";

// Sets what the name holds down; false for a name that is no input.
bool Hold(const std::string& name, Held& held)
{
    if (name == "wheel_up" || name == "wheel_down") {
        (name == "wheel_up" ? held.wheelUp : held.wheelDown) = true;
        return true;
    }
    if (const auto button = name.starts_with("mb_") ? Function_ConstantValue(name) : std::nullopt;
        button && *button >= 1 && *button <= int64_t(kButtons)) {
        held.buttons[size_t(*button)] = true;
        return true;
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        held.keys[size_t(std::toupper(static_cast<unsigned char>(name[0])))] = true;
        return true;
    }
    const auto key = Function_ConstantValue(name.starts_with("vk_") ? name : "vk_" + name);
    // vk_nokey and vk_anykey name no key of their own.
    if (!key || *key < 8 || *key >= int64_t(kKeys))
        return false;
    held.keys[size_t(*key)] = true;
    return true;
}

void PutU32(std::vector<uint8_t>& record, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        record[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

struct Writer {
    std::vector<uint8_t> bytes;
    Held previous;
    int lastKey = 0;
    int lastButton = 0;
    int32_t mouseX = 0, mouseY = 0;

    void Frame(const Held& held)
    {
        std::vector<uint8_t> record(kFrameBytes, 0);
        int current = 0;
        for (size_t key = 0; key < kKeys; ++key) {
            const bool pressed = held.keys[key] && !previous.keys[key];
            if (pressed)
                lastKey = int(key);
            if (held.keys[key])
                current = int(key);
            record[kHeld + key] = held.keys[key];
            record[kPressed + key] = pressed;
            record[kReleased + key] = !held.keys[key] && previous.keys[key];
        }
        PutU32(record, kLastKey, uint32_t(lastKey));
        PutU32(record, kKeyboardKey, uint32_t(current));
        // Device 0 is the mouse; the other devices stay empty.
        int down = 0;
        for (size_t button = 1; button <= kButtons; ++button) {
            const bool pressed = held.buttons[button] && !previous.buttons[button];
            if (pressed)
                lastButton = int(button);
            if (held.buttons[button])
                down = int(button);
            record[kButtonHeld + button - 1] = held.buttons[button];
            record[kButtonPressed + button - 1] = pressed;
            record[kButtonReleased + button - 1] = !held.buttons[button] && previous.buttons[button];
        }
        PutU32(record, kLastButton, uint32_t(lastButton));
        PutU32(record, kButtonDown, uint32_t(down));
        record[kWheelUp] = held.wheelUp;
        record[kWheelDown] = held.wheelDown;
        for (const size_t at : {kCursor, kMousePosition}) {
            PutU32(record, at, uint32_t(mouseX));
            PutU32(record, at + 4, uint32_t(mouseY));
        }
        bytes.insert(bytes.end(), record.begin(), record.end());
        previous = held;
    }
};

bool Fail(const std::string& where, const std::string& message)
{
    std::cerr << where << ": " << message << "\n";
    return false;
}

bool Convert(const std::string& scriptPath, Writer& writer)
{
    std::ifstream in(scriptPath);
    if (!in)
        return Fail(scriptPath, "cannot be read");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = scriptPath + ":" + std::to_string(number);
        if (const size_t comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb))
            continue;
        std::string rest;
        if (verb == "mouse") {
            int32_t x = 0, y = 0;
            if (!(words >> x >> y) || x < -100000 || x > 100000 || y < -100000 || y > 100000 || (words >> rest))
                return Fail(where, "expected \"mouse X Y\" with X and Y from -100000 to 100000");
            writer.mouseX = x;
            writer.mouseY = y;
            continue;
        }
        Held held;
        if (verb == "hold") {
            std::string inputs;
            words >> inputs;
            std::istringstream names(inputs);
            for (std::string name; std::getline(names, name, '+');) {
                if (name.starts_with("gp_"))
                    return Fail(where, "\"" + name +
                                           "\": a -playback file holds the keyboard and the mouse, no "
                                           "gamepad");
                if (!Hold(name, held))
                    return Fail(where, "unknown input \"" + name +
                                           "\" (a key by its vk_ name with or without vk_, a letter or a digit, "
                                           "mb_left, mb_right, mb_middle, mb_side1, mb_side2, wheel_up, wheel_down)");
            }
        } else if (verb != "wait") {
            return Fail(where, "expected \"wait N\", \"hold INPUTS N\" or \"mouse X Y\"");
        }
        int frames = 0;
        if (!(words >> frames) || frames <= 0 || frames > 100000 || (words >> rest))
            return Fail(where, "expected a frame count from 1 to 100000 at the end");
        for (int i = 0; i < frames; ++i)
            writer.Frame(held);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 4 || std::string(argv[2]) != "-o") {
        std::cerr << "mkrecording: expected SCRIPT -o OUTPUT\n" << kUsage;
        return 2;
    }
    Writer writer;
    if (!Convert(argv[1], writer))
        return 1;
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(writer.bytes.data()), std::streamsize(writer.bytes.size()));
    if (!out) {
        std::cerr << argv[3] << ": cannot be written\n";
        return 1;
    }
    std::cout << "mkrecording: wrote " << argv[3] << " (" << writer.bytes.size() / kFrameBytes << " frames)\n";
    return 0;
}
