/*
 * Reads controller mapping lines into GamepadMapping objects, keeps them in one linked list and
 * writes a mapping back as text. A line is a GUID, a name and then key:value fields, all separated
 * by commas; ParseLine() splits it and ParseValue() fills one entry per known key.
 * Gamepad_LoadMappings() feeds the list from its sources, and GamepadMapping_FindForGuid()
 * searches it from the newest mapping to the oldest. A mapping from GamepadMapping_Parse() is not
 * on the list and belongs to the caller until it is passed to GamepadMapping_AddListed().
 */
#include "Files/IO/Gamepad_Mapping.h"

#include "Files/Base/Console.h"
#include "Files/Support/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <strings.h>

namespace {
GamepadMapping* s_listed = nullptr;

// A key's position here is its index in a mapping's entries, for reading and writing alike, so
// reordering the names changes which entry each one means.
constexpr const char* kKeys[GAMEPAD_MAPPING_ENTRIES] = {
    "a",     "b",     "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide", "start", "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",      "dpright",
    "leftx", "lefty", "rightx",    "righty",     "back",
};

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The numbers returned must match the cases in PlatformName(). A platform that is not recognised
// counts as Windows.
int32_t PlatformOf(std::string_view value)
{
    if (EqualNoCase(value, "mac os x"))
        return 1;
    if (EqualNoCase(value, "linux"))
        return 6;
    if (EqualNoCase(value, "android"))
        return 4;
    return GAMEPAD_PLATFORM_WINDOWS;
}

// The decimal number at the start of the text (digits only), 0 when there is none. Saturates
// rather than overflowing on absurd lengths.
uint32_t LeadingNumber(std::string_view text)
{
    uint32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        // Once past 100000000 the number stops growing, so the largest result is 1000000009, which
        // fits in 32 bits.
        number = number > 100000000u ? number : number * 10 + static_cast<uint32_t>(c - '0');
    }
    return number;
}

void ParseValue(GamepadMappingEntry& entry, std::string_view value)
{
    const std::string_view original = value;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        // A leading plus sets bit 1, a minus bit 2, and a tilde after an axis bit 4, so "-a1~"
        // gives axis 1 with modifiers 6. The sign is then removed so that the letter comes first.
        entry.modifiers |= value[0] == '+' ? 1u : 2u;
        value.remove_prefix(1);
    }
    const char letter = value.empty() ? '\0' : value[0];
    if (letter == 'a') {
        entry.kind = GAMEPAD_ENTRY_AXIS;
        entry.index = LeadingNumber(value.substr(1));
        if (value.size() > 2 && value[2] == '~')
            entry.modifiers |= 4u;
    } else if (letter == 'b') {
        entry.kind = GAMEPAD_ENTRY_BUTTON;
        entry.index = LeadingNumber(value.substr(1));
    } else if (letter == 'h') {
        // The mask is read from the fourth character on, so hats above 9 lose theirs.
        entry.kind = GAMEPAD_ENTRY_HAT;
        entry.index = LeadingNumber(value.substr(1));
        // In "h0.4" the fourth character starts the mask, giving hat 0 with mask 4.
        entry.hatMask = value.size() > 3 ? LeadingNumber(value.substr(3)) : 0;
    } else {
        // The entry's kind is left as it was, and the message shows the value with its sign.
        OutputConsole.Output("Unable to parse gamepad mapping value - %.*s", static_cast<int>(original.size()),
                             original.data());
    }
}

int32_t KeyIndex(std::string_view key)
{
    for (int32_t i = 0; i < GAMEPAD_MAPPING_ENTRIES; ++i)
        if (EqualNoCase(key, kKeys[i]))
            return i;
    return -1;
}

GamepadMapping* ParseLine(std::string_view line)
{
    const size_t first = line.find(',');
    if (first == std::string_view::npos)
        return nullptr;
    const size_t second = line.find(',', first + 1);
    if (second == std::string_view::npos)
        return nullptr;
    // The pieces are copied into strings first because a string_view has no terminator and the
    // constructor takes C strings.
    auto* mapping = new GamepadMapping(std::string(line.substr(0, first)).c_str(),
                                       std::string(line.substr(first + 1, second - first - 1)).c_str());
    std::string_view rest = line.substr(second + 1);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view field = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t colon = field.find(':');
        // A field without a colon ends the line, but what was read before it is kept and the
        // mapping is still returned.
        if (colon == std::string_view::npos)
            break;
        const std::string_view key = field.substr(0, colon);
        const std::string_view value = field.substr(colon + 1);
        if (EqualNoCase(key, "platform")) {
            mapping->platform = PlatformOf(value);
            continue;
        }
        const int32_t index = KeyIndex(key);
        // Unknown keys and empty values are passed over without a message.
        if (index >= 0 && !value.empty())
            ParseValue(mapping->entries[index], value);
    }
    return mapping;
}

const char* PlatformName(int32_t platform)
{
    switch (platform) {
    case 1:
        return "Mac OS X";
    case 4:
        return "android";
    case 6:
        return "linux";
    default:
        return "Windows";
    }
}
} // namespace

GamepadMapping::GamepadMapping(const char* guidText, const char* nameText)
    : guid(guidText != nullptr ? guidText : ""), name(nameText != nullptr ? nameText : "")
{
}

GamepadMapping* GamepadMapping_Parse(const char* text)
{
    return text != nullptr ? ParseLine(text) : nullptr;
}

// Puts the mapping at the head, so later additions are found before earlier ones. The listed mark
// stops a CGamepad from deleting it while the list still points at it. It must not be on the list
// already, since linking it twice would make a loop.
void GamepadMapping_AddListed(GamepadMapping* mapping)
{
    mapping->listed = 1;
    mapping->next = s_listed;
    s_listed = mapping;
}

int32_t GamepadMapping_ParseList(const char* text, size_t length)
{
    if (text == nullptr)
        return 0;
    const std::string_view all(text, length);
    int32_t added = 0;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        // A line ending of "\r\n" leaves an empty piece between its two characters, which is
        // dropped here along with blank lines and comments.
        if (line.empty() || line[0] == '#')
            continue;
        if (GamepadMapping* mapping = ParseLine(line)) {
            GamepadMapping_AddListed(mapping);
            ++added;
        } else {
            DebugConsole.Output("Unable to parse mapping string - %.*s\n", static_cast<int>(line.size()), line.data());
        }
    }
    return added;
}

int32_t GamepadMapping_LoadFile(const char* name)
{
    int32_t size = 0;
    char* data = LoadSave_ReadSaveFile(name, &size);
    // The bundled file is read only when there is no save file of that name; the two are not
    // merged.
    if (data == nullptr)
        data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr)
        return 0;
    const int32_t added = GamepadMapping_ParseList(data, static_cast<size_t>(size));
    // The mappings hold copies of their text, so the file data can go as soon as parsing ends.
    MemoryManager::Free(data);
    return added;
}

GamepadMapping* GamepadMapping_FindForGuid(const uint8_t guid[16])
{
    char text[33];
    for (int32_t i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
    // The text above has the same form as CGamepad::SetGuid() builds. With several mappings for
    // one GUID, the last one added wins, and mappings for other platforms are skipped.
    for (GamepadMapping* mapping = s_listed; mapping != nullptr; mapping = mapping->next)
        if (mapping->platform == GAMEPAD_PLATFORM_WINDOWS && EqualNoCase(mapping->guid, text))
            return mapping;
    return nullptr;
}

std::string GamepadMapping_ToString(const GamepadMapping& mapping)
{
    std::string text = mapping.guid + "," + mapping.name + ",platform:" + PlatformName(mapping.platform) + ",";
    for (int32_t i = 0; i < GAMEPAD_MAPPING_ENTRIES; ++i) {
        const GamepadMappingEntry& entry = mapping.entries[i];
        if (entry.kind == GAMEPAD_ENTRY_NONE)
            continue;
        text += kKeys[i];
        text += ':';
        if (entry.kind == GAMEPAD_ENTRY_AXIS)
            text += "a" + std::to_string(entry.index);
        else if (entry.kind == GAMEPAD_ENTRY_BUTTON)
            text += "b" + std::to_string(entry.index);
        else
            text += "h" + std::to_string(entry.index) + "." + std::to_string(entry.hatMask);
        // Each entry ends in a comma, such as "dpdown:h0.4,", the last one too; ParseLine()
        // accepts that because nothing is left after it.
        text += ',';
    }
    return text;
}

GamepadMapping* GamepadMapping_Listed()
{
    return s_listed;
}

// The order sets the priority: for the same GUID the environment's mapping beats the file's, and
// the file's beats the built-in one.
void Gamepad_LoadMappings()
{
    const std::string_view builtin = g_GamepadBuiltinMappings;
    GamepadMapping_ParseList(builtin.data(), builtin.size());
    GamepadMapping_LoadFile("gamecontrollerdb.txt");
    if (const char* environment = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
        // The variable is parsed as a single mapping, not split into lines as the other two
        // sources are.
        if (GamepadMapping* mapping = GamepadMapping_Parse(environment))
            GamepadMapping_AddListed(mapping);
        else
            DebugConsole.Output("Unable to parse mapping string - %s\n", environment);
    }
}
