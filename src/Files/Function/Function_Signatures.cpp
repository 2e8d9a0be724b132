#include "Files/Function/Function_Signatures.h"

#include "Files/Function/Function_Signatures_Tables.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {
const std::vector<BuiltinSignature>& Joined()
{
    static const std::vector<BuiltinSignature> joined = [] {
        std::vector<BuiltinSignature> all;
        for (const auto table :
             {Signatures_Drawing(), Signatures_Instances(), Signatures_Input(), Signatures_Audio(), Signatures_Files(),
              Signatures_DataStructures(), Signatures_Maths(), Signatures_Strings(), Signatures_Rooms(),
              Signatures_Graphics(), Signatures_World(), Signatures_System(), Signatures_PlatformStubs()})
            all.insert(all.end(), table.begin(), table.end());
        std::sort(all.begin(), all.end(), [](const BuiltinSignature& a, const BuiltinSignature& b) {
            return std::string_view(a.name) < std::string_view(b.name);
        });
        return all;
    }();
    return joined;
}

constexpr std::array kFirstGamePrefixes = {
    "draw_", "instance_", "place_", "collision_", "keyboard_", "mouse_",     "gamepad_", "audio_", "file_",
    "ini_",  "ds_",       "string", "room_",      "point_",    "lengthdir_", "math_",    "random", "irandom",
};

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
    return found != all.end() && found->name == name ? &*found : nullptr;
}

int Function_RequiredArgumentCount(const BuiltinSignature& signature)
{
    int count = 0;
    int depth = 0;
    std::string name;
    const auto finish = [&] {
        if (!name.empty() && name != "...")
            ++count;
        name.clear();
    };
    for (const char* c = signature.arguments; *c != '\0'; ++c) {
        if (*c == '[') {
            finish();
            ++depth;
        } else if (*c == ']') {
            --depth;
        } else if (*c == ',') {
            finish();
        } else if (depth == 0 && *c != ' ') {
            name += *c;
        }
    }
    finish();
    return count;
}

bool Function_IsFirstGameBuiltin(std::string_view name)
{
    for (const char* prefix : kFirstGamePrefixes)
        if (name.starts_with(prefix))
            return true;
    return std::find(kFirstGameMaths.begin(), kFirstGameMaths.end(), name) != kFirstGameMaths.end();
}
