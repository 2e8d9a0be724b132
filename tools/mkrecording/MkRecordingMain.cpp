// mkrecording: writes a "-playback" input file from a short text script of keys held frame by
// frame, so that recorded play can be written by hand and kept beside the tests that replay it.
//
//   mkrecording SCRIPT -o OUTPUT
//
// Each line of the script is "wait N" (N frames with no key down) or "hold KEYS N" (KEYS, joined
// by "+", down for N frames); "#" starts a comment. A key is a name (left right up down enter
// space escape) or one letter or digit. A key pressed or let go shows on the frame it changes.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One frame record: the last character, the typed text (1025 code units), the last key, the key
// down, then the held, released and pressed flags of 256 keys, then the mouse (left empty).
constexpr size_t kFrameBytes = 5146;
constexpr size_t kLastKey = 4 + 4 * 1025;
constexpr size_t kKeyboardKey = kLastKey + 4;
constexpr size_t kHeld = kKeyboardKey + 4;
constexpr size_t kReleased = kHeld + 256;
constexpr size_t kPressed = kReleased + 256;

using Keys = std::array<bool, 256>;

const char* const kUsage =
    "usage: mkrecording SCRIPT -o OUTPUT   writes a -playback input file from SCRIPT\n"
    "SCRIPT holds one step a line, '#' starting a comment:\n"
    "  wait N          N frames with no key down\n"
    "  hold KEYS N     KEYS down for N frames, joined by '+' (hold right+up 20)\n"
    "A key is left, right, up, down, enter, space, escape, or one letter or digit; N is 1 to 100000.\n";

int KeyCode(const std::string& name)
{
    static const std::map<std::string, int> named = {{"left", 37},  {"up", 38},    {"right", 39}, {"down", 40},
                                                     {"enter", 13}, {"space", 32}, {"escape", 27}};
    if (const auto found = named.find(name); found != named.end())
        return found->second;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    return -1;
}

void PutU32(std::vector<uint8_t>& record, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        record[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}

struct Writer {
    std::vector<uint8_t> bytes;
    Keys previous{};
    int lastKey = 0;

    void Frame(const Keys& down)
    {
        std::vector<uint8_t> record(kFrameBytes, 0);
        int current = 0;
        for (int key = 0; key < 256; ++key) {
            const bool pressed = down[size_t(key)] && !previous[size_t(key)];
            if (pressed)
                lastKey = key;
            if (down[size_t(key)])
                current = key;
            record[kHeld + size_t(key)] = down[size_t(key)];
            record[kPressed + size_t(key)] = pressed;
            record[kReleased + size_t(key)] = !down[size_t(key)] && previous[size_t(key)];
        }
        PutU32(record, kLastKey, uint32_t(lastKey));
        PutU32(record, kKeyboardKey, uint32_t(current));
        bytes.insert(bytes.end(), record.begin(), record.end());
        previous = down;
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
        Keys down{};
        if (verb == "hold") {
            std::string keys;
            words >> keys;
            std::istringstream names(keys);
            for (std::string name; std::getline(names, name, '+');) {
                const int code = KeyCode(name);
                if (code < 0)
                    return Fail(where,
                                "unknown key \"" + name +
                                    "\" (keys: left, right, up, down, enter, space, escape, a letter or a digit)");
                down[size_t(code)] = true;
            }
        } else if (verb != "wait") {
            return Fail(where, "expected \"wait N\" or \"hold KEYS N\"");
        }
        int frames = 0;
        std::string rest;
        if (!(words >> frames) || frames <= 0 || frames > 100000 || (words >> rest))
            return Fail(where, "expected a frame count from 1 to 100000 at the end");
        for (int i = 0; i < frames; ++i)
            writer.Frame(down);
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
