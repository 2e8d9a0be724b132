// The reference of the built-ins, written from the engine's own registry so that it never drifts:
// "mkgame --builtins" prints it, and the build target "builtins_doc" writes docs/builtins.md.
#include "MkGame_Builtins.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Constants.h"
#include "Files/Function/Function_Signatures.h"

#include <map>
#include <string>

namespace {
// One line on the families a first game reaches for, by name prefix.
const std::map<std::string, std::string>& FamilyNotes()
{
    // Built at the first call and shared after that. A key must equal what FamilyOf returns, so
    // ds_list_create finds its note under "ds", and irandom_range needs "irandom" apart from
    // "random". A family without a note gets a bare heading.
    static const std::map<std::string, std::string> notes = {
        {"draw", "Drawing in Draw events: shapes, sprites, text, and the colour, alpha, font and alignment they use."},
        {"instance", "Instances: create, destroy, find, count and test for instances of objects."},
        {"keyboard", "Keyboard input: whether a key is held, was pressed or released this step."},
        {"mouse", "Mouse input: buttons held, pressed or released, and the wheel."},
        {"gamepad", "Game controllers: buttons, axes and vibration."},
        {"audio", "Sound: play, stop, pause sounds and set their gain, pitch and position."},
        {"file", "Files in the save area and the game's folder: text and binary files, finding and deleting."},
        {"ds", "Data structures: lists, maps, grids, stacks, queues and priority queues."},
        {"string", "Strings: length, search, copy, replace, case and formatting."},
        {"room", "Rooms: go to the next, previous or a given room, restart it, and read its properties."},
        {"math", "Maths: clamping, rounding, logarithms and vector helpers."},
        {"point", "Geometry: distance and direction between points."},
        {"random", "Random numbers and the seed."},
        {"irandom", "Random whole numbers."},
        {"sprite", "Sprites: their sizes, origins, frames and loading at run time."},
        {"show", "Messages and debug output (show_debug_message prints to the console)."},
        {"game", "The game itself: end, restart, save and load."},
        {"buffer", "Binary buffers: write, read, seek, save and load bytes."},
        {"array", "Arrays: length, push, insert, delete, sort and copy."},
        {"json", "JSON text to and from structs and arrays."},
        {"alarm", "Alarms: set and read an instance's alarm clocks."},
    };
    return notes;
}

// The family of a name: the text before its first '_' (the whole name when it has none).
std::string FamilyOf(const std::string& name)
{
    // The search starts at 1 so that a leading underscore does not give an empty family: "_a_b"
    // belongs to "_a", "draw_text" to "draw", and "abs" to itself.
    const size_t underscore = name.find('_', 1);
    return underscore == std::string::npos ? name : name.substr(0, underscore);
}

// The count a call may pass: "any", "3", "4-5" or "2 or more".
std::string Arguments(int32_t count, const BuiltinSignature* signature)
{
    // `range` is read after Function_ArgumentRange has returned true; a false result gives "any".
    // The signature may be null here, as Entry passes it on before using it.
    BuiltinArgumentRange range;
    return Function_ArgumentRange(signature, count, range) ? Function_ArgumentRangeText(range) : "any";
}

// "- `name(arguments)` (count) → result. What it does." from its signature, else the name and count
// (a test keeps every function's signature written).
std::string Entry(const std::string& name, int32_t count, const BuiltinSignature* signature)
{
    if (signature == nullptr)
        return "- `" + name + "` (" + Arguments(count, signature) + ")\n";
    // With arguments "x", a count text of "1", the result "real" and no description, the line is
    // "- `f(x)` (1) → real." An empty result drops the arrow and an empty description drops the
    // last sentence, so no stray punctuation is left.
    std::string line = "- `" + name + "(" + signature->arguments + ")` (" + Arguments(count, signature) + ")";
    if (*signature->result != '\0')
        line += std::string(" → ") + signature->result + ".";
    if (*signature->description != '\0')
        line += std::string(" ") + signature->description;
    return line + "\n";
}
} // namespace

// Builds the whole reference as one Markdown text: the functions are gathered and sorted first,
// then written by family, followed by the variables and the named constants. The gathering has to
// finish first because the introduction states how many functions there are.
std::string MkGameBuiltinReference()
{
    // Has to run before the loop below reads g_BuiltinFunctions.
    MkGameRegisterBuiltins();
    // Each name once, at its lowest id (the one calls reach), with its signature looked up once.
    struct Listed {
        int32_t count;
        // Not owned, and null for a function that has no signature; Entry then writes the name and
        // count alone.
        const BuiltinSignature* signature;
    };
    // Both maps sort by name, so the text depends on the names and not on the order of
    // registration. That keeps the written page steady when ids move.
    std::map<std::string, std::map<std::string, Listed>> families;
    // Counts the names kept, not the ids: nameless records, "@@" names and repeats are left out.
    size_t listed = 0;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        const FunctionRecord& record = g_BuiltinFunctions.records[id];
        const std::string name = record.name;
        if (name.empty() || name.starts_with("@@"))
            continue;
        auto& family = families[FamilyOf(name)];
        // Ids rise through the loop, so the first record met under a name is the one with the
        // lowest id. Testing before the lookup also spares a second search for the signature.
        if (family.contains(name))
            continue;
        const BuiltinSignature* signature = Function_FindSignature(name);
        family.emplace(name, Listed{record.argumentCount, signature});
        ++listed;
    }
    // The literals up to the number join into one before the + is applied. The introduction
    // describes the count texts that Arguments writes and the order of the parts below, so a
    // change to either has to be made here too.
    std::string text = "# Built-in functions\n\n"
                       "Every function the engine registers, by family: its arguments by name (optional ones in\n"
                       "brackets), how many arguments a call passes (\"4-5\" with optional ones, \"2 or more\";\n"
                       "mkgame refuses a call outside that, and leaves a function of \"any\" count alone), what it\n"
                       "gives after the arrow and, for the families a first game uses (drawing, instances, input,\n"
                       "audio, files, ds_*, maths, strings, rooms), what it does. Then the built-in variables and\n"
                       "the named constants. Generated from the engine's registry, its variable table and its\n"
                       "tables of signatures and constants by `cmake --build build --target builtins_doc`; a test\n"
                       "fails when this file and the registry disagree, or a function lacks its arguments or result. " +
                       std::to_string(listed) +
                       " functions.\n\n"
                       "The names that only other platforms implement are registered so that their games load:\n"
                       "they read none of their arguments (\"unused\") and answer a fixed value.\n";
    const auto& notes = FamilyNotes();
    for (const auto& [family, functions] : families) {
        text += "\n## " + family + "\n\n";
        // A missing note is no error: the functions then follow the heading directly.
        if (const auto note = notes.find(family); note != notes.end())
            text += note->second + "\n\n";
        for (const auto& [name, function] : functions)
            text += Entry(name, function.count, function.signature);
    }
    // The variables stand between the functions and the constants, as the introduction says.
    text += MkGameVariableReference();
    text += "\n# Named constants\n\n"
            "Names that code may push in place of their numbers (`push.i c_white`), by family. Asset names\n"
            "(`push.i snd_beep`) stand for their indices the same way.\n";
    // Families and constants keep the order of their table, unlike the functions, which the maps
    // have sorted.
    for (const ConstantFamily& family : Function_ConstantFamilies()) {
        text += "\n## " + family.title + "\n\n" + family.description + "\n\n";
        for (const NamedConstant& constant : family.constants)
            text += "- `" + constant.name + "` = " + std::to_string(constant.value) + "\n";
    }
    return text;
}
