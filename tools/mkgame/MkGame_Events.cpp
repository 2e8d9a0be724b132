/*
 * Translates event and subtype names into the engine's numbers and composes the hints shown when a
 * name is unknown. Lookups and hints walk the same lists, so a name added to a list is at once
 * accepted and mentioned. Type names sit in one constant list, while subtype lists are built on
 * request from the type's number. Key events are the exception: their subtypes come from the
 * engine's named constants instead of a list.
 */
#include "MkGame_Events.h"

#include "Files/Function/Function_Constants.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {
// One name with its number; a list of these is searched from the front, so order matters only for
// hints and for duplicates.
struct EventName {
    std::string name;
    int32_t value;
};
using EventNames = std::vector<EventName>;

// The numbers are written out because they have a gap: nothing here is 11. Collision has to stay
// equal to kEventCollision in the header.
const EventNames kTypes = {
    {"Create", 0},    {"Destroy", 1}, {"Alarm", 2},     {"Step", 3},         {"Collision", 4},
    {"Keyboard", 5},  {"Mouse", 6},   {"Other", 7},     {"Draw", 8},         {"Key Press", 9},
    {"Key Release", 10}, {"Clean Up", 12}, {"Gesture", 13}, {"PreCreate", 14},
};

EventNames OtherNames()
{
    EventNames names = {
        {"Outside Room", 0},    {"Intersect Boundary", 1}, {"Game Start", 2},    {"Game End", 3},
        {"Room Start", 4},      {"Room End", 5},           {"No More Lives", 6}, {"Animation End", 7},
        {"End Of Path", 8},     {"No More Health", 9},     {"Close Button", 30}, {"Animation Update", 58},
        {"Image Loaded", 60},   {"Sound Loaded", 61},      {"HTTP", 62},         {"Dialog", 63},
        {"IAP", 66},            {"Cloud", 67},             {"Networking", 68},   {"Steam", 69},
        {"Social", 70},         {"Push", 71},              {"Save-Load", 72},    {"Audio Recording", 73},
        {"Audio Playback", 74}, {"System Event", 75},
    };
    // Numbered names are generated: "User Defined 0" is 10 and "User Defined 15" is 25.
    for (int32_t i = 0; i < 16; ++i)
        names.push_back({"User Defined " + std::to_string(i), 10 + i});
    // Views 0 to 7 fill 40 to 47 and 50 to 57, which stops just short of "Animation Update" at 58.
    for (int32_t i = 0; i < 8; ++i) {
        names.push_back({"Outside View " + std::to_string(i), 40 + i});
        names.push_back({"Boundary View " + std::to_string(i), 50 + i});
    }
    return names;
}

// An empty list means the type has no named subtypes, and callers take it as the sign to ask for a
// number.
EventNames SubtypeNames(int32_t type)
{
    switch (type) {
    case 3:
        return {{"Normal", 0}, {"Begin", 1}, {"End", 2}};
    case 7:
        return OtherNames();
    case 8:
        return {{"Draw", 0},           {"Draw GUI", 64},     {"Resize", 65},   {"Draw Begin", 72},
                {"Draw End", 73},      {"Draw GUI Begin", 74}, {"Draw GUI End", 75}, {"Pre-Draw", 76},
                {"Post-Draw", 77}};
    default:
        return {};
    }
}

bool SameName(const std::string& a, const std::string& b)
{
    // Sizes are compared first because std::equal is given no end for b and would otherwise read
    // past it. The cast matters too: tolower is undefined for a negative char, which bytes outside
    // ASCII can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<int32_t> Find(const EventNames& names, const std::string& name)
{
    for (const EventName& entry : names)
        if (SameName(name, entry.name))
            return entry.value;
    return std::nullopt;
}
} // namespace

std::optional<int32_t> MkGameEventType(const std::string& name)
{
    return Find(kTypes, name);
}

std::string MkGameEventTypeHint(const std::string& name)
{
    // A subtype written where a type belongs gets the exact text to use: "draw gui" yields type
    // "Draw" with subtype "Draw GUI", in the lists' own spelling. The first type that has the
    // subtype is the one named.
    for (const EventName& type : kTypes)
        for (const EventName& subtype : SubtypeNames(type.value))
            if (SameName(name, subtype.name))
                return "it is a subtype of " + type.name + ": \"type\": \"" + type.name + "\", \"subtype\": \"" +
                       subtype.name + "\"";
    std::string known;
    for (const EventName& type : kTypes)
        known += (known.empty() ? "" : ", ") + type.name;
    return "known: " + known;
}

namespace {
// Keyboard, Key Press and Key Release: their subtype is a key code.
bool IsKeyEvent(int32_t type)
{
    return type == 5 || type == 9 || type == 10;
}
} // namespace

std::optional<int32_t> MkGameEventSubtype(int32_t type, const std::string& name)
{
    // The prefix keeps other constants, such as colours, from passing as keys. It is
    // case-sensitive, unlike the list names. An unknown vk_ name falls through to the search
    // below, where key events have an empty list, so the result is none.
    if (IsKeyEvent(type) && name.starts_with("vk_"))
        if (const std::optional<int64_t> key = Function_ConstantValue(name))
            return static_cast<int32_t>(*key);
    return Find(SubtypeNames(type), name);
}

std::string MkGameEventSubtypeNames(int32_t type)
{
    std::string text;
    for (const EventName& entry : SubtypeNames(type))
        text += (text.empty() ? "" : ", ") + entry.name;
    // Key events have no list, so this has to come before the empty-text answer, which would tell
    // the user that only numbers work.
    if (IsKeyEvent(type))
        return "a key code's vk_ name, such as vk_left, or a number";
    return text.empty() ? "none: give a number" : text;
}
