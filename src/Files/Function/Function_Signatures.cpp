/*
 * Joins the signature tables of all families into one sorted list, finds a built-in in it by name
 * and works out from its argument text how many arguments a call may pass. The list is built on
 * first use and then shared by every lookup. The argument text is the only source for the counts,
 * so its commas, brackets and dots are syntax and not just wording.
 */
#include "Files/Function/Function_Signatures.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Signatures_Tables.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {
// The static local is filled once, on the first call, and never changed after, so pointers and
// spans into it stay valid. Rows are copied but their text is not: the strings must live as long
// as the program.
const std::vector<BuiltinSignature>& Joined()
{
    static const std::vector<BuiltinSignature> joined = [] {
        std::vector<BuiltinSignature> all;
        for (const auto table :
             {Signatures_Drawing(), Signatures_Instances(), Signatures_Input(), Signatures_Audio(), Signatures_Files(),
              Signatures_DataStructures(), Signatures_Maths(), Signatures_Strings(), Signatures_Rooms(),
              Signatures_Graphics(), Signatures_World(), Signatures_System(), Signatures_PlatformStubs()})
            all.insert(all.end(), table.begin(), table.end());
        // The names are wrapped in string_view so that the text is compared and not the addresses.
        // Function_FindSignature searches with this same order and would miss names if the two
        // differed.
        std::sort(all.begin(), all.end(), [](const BuiltinSignature& a, const BuiltinSignature& b) {
            return std::string_view(a.name) < std::string_view(b.name);
        });
        return all;
    }();
    return joined;
}

// Matched at the start of a name. "string", "random" and "irandom" have no underscore, so the bare
// names match as well as longer ones such as "random_range".
constexpr std::array kFirstGamePrefixes = {
    "draw_", "instance_", "place_", "collision_", "keyboard_", "mouse_",     "gamepad_", "audio_", "file_",
    "ini_",  "ds_",       "string", "room_",      "point_",    "lengthdir_", "math_",    "random", "irandom",
};

// Matched as whole names, because short ones such as "min" or "ln" would catch unrelated built-ins
// if used as prefixes.
constexpr std::array kFirstGameMaths = {
    "abs",
    "sign",
    "round",
    "floor",
    "ceil",
    "frac",
    "sqrt",
    "sqr",
    "power",
    "exp",
    "ln",
    "log2",
    "log10",
    "logn",
    "sin",
    "cos",
    "tan",
    "arcsin",
    "arccos",
    "arctan",
    "arctan2",
    "dsin",
    "dcos",
    "dtan",
    "darcsin",
    "darccos",
    "darctan",
    "darctan2",
    "degtorad",
    "radtodeg",
    "min",
    "max",
    "mean",
    "median",
    "clamp",
    "lerp",
    "choose",
    "angle_difference",
    "dot_product",
    "dot_product_3d",
    "dot_product_normalised",
    "dot_product_3d_normalised",
    "is_nan",
    "is_infinity",
    "real",
    "int64",
    "show_debug_message",
};
} // namespace

std::span<const BuiltinSignature> Function_Signatures()
{
    return Joined();
}

const BuiltinSignature* Function_FindSignature(std::string_view name)
{
    const std::vector<BuiltinSignature>& all = Joined();
    const auto found =
        std::lower_bound(all.begin(), all.end(), name,
                         [](const BuiltinSignature& s, std::string_view n) { return std::string_view(s.name) < n; });
    // lower_bound gives the first name not less than the one sought, which may be a different name
    // or the end, so both are checked before a pointer is given out.
    return found != all.end() && found->name == name ? &*found : nullptr;
}

namespace {
// The names of a signature's arguments: those a call must pass, the optional ones, and whether
// "..." lets more follow.
struct ArgumentNames {
    int required = 0;
    int optional = 0;
    bool more = false;
};

// Splits the text at commas and opening brackets. "x, y, depth, object, [struct]" gives 4 required
// and 1 optional; an empty text gives none.
ArgumentNames CountNames(const BuiltinSignature& signature)
{
    ArgumentNames names;
    int depth = 0;
    std::string name;
    bool inBrackets = false;
    // Files the name gathered so far. Empty names are skipped, since ", [" ends a name twice. A
    // name containing "..." only sets more and is not counted.
    const auto finish = [&] {
        if (name.find("...") != std::string::npos)
            names.more = true;
        else if (!name.empty())
            ++(inBrackets ? names.optional : names.required);
        name.clear();
        // Set again only after the name is counted: in "[a, b]" the bracket has closed before b is
        // filed, yet b must still count as optional.
        inBrackets = depth > 0;
    };
    for (const char* c = signature.arguments; *c != '\0'; ++c) {
        if (*c == '[') {
            finish();
            ++depth;
            inBrackets = true;
        } else if (*c == ']') {
            --depth;
        } else if (*c == ',') {
            finish();
        } else if (*c != ' ') {
            name += *c;
        }
    }
    // The last name has no comma after it, so it is filed here.
    finish();
    return names;
}
} // namespace

int Function_RequiredArgumentCount(const BuiltinSignature& signature)
{
    return CountNames(signature).required;
}

bool Function_ArgumentRange(const BuiltinSignature* signature, int32_t registeredCount, BuiltinArgumentRange& range)
{
    if (registeredCount == FUNCTION_ANY_ARGS)
        return false;
    // Without a signature the registered count is both bounds; with one, both are replaced below.
    // When any number is allowed, the function has already returned false with range untouched.
    range = {registeredCount, registeredCount};
    if (signature == nullptr)
        return true;
    const ArgumentNames names = CountNames(*signature);
    range.least = names.required;
    range.most = names.more ? BUILTIN_NO_MOST : names.required + names.optional;
    return true;
}

std::string Function_ArgumentRangeText(const BuiltinArgumentRange& range)
{
    // Tested first because BUILTIN_NO_MOST is -1, and a range from 2 would otherwise read "2--1".
    if (range.most == BUILTIN_NO_MOST)
        return std::to_string(range.least) + " or more";
    if (range.most == range.least)
        return std::to_string(range.least);
    return std::to_string(range.least) + "-" + std::to_string(range.most);
}

bool Function_IsFirstGameBuiltin(std::string_view name)
{
    for (const char* prefix : kFirstGamePrefixes)
        if (name.starts_with(prefix))
            return true;
    return std::find(kFirstGameMaths.begin(), kFirstGameMaths.end(), name) != kFirstGameMaths.end();
}
