#pragma once
// What each built-in takes and gives, for the reference of built-ins (docs/builtins.md): argument
// names, the result, and for the families a first game uses a line of what it does. The tables
// sit beside the registrations, one per group of families; a test holds them to the registry.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct BuiltinSignature {
    const char* name;
    const char* arguments;   // names in order, ", " between; optional ones in brackets, "..." for more
    const char* result;      // what it gives ("none" for nothing)
    const char* description; // one line of what it does; "" where none is written
};

// Every table, joined and sorted by name.
std::span<const BuiltinSignature> Function_Signatures();
// The signature of a built-in, or null when it has none.
const BuiltinSignature* Function_FindSignature(std::string_view name);
// The arguments a call must pass: the names outside brackets and other than "...".
int Function_RequiredArgumentCount(const BuiltinSignature& signature);

// How many arguments a call of a built-in may pass: from `least` to `most` (no bound above when
// `most` is BUILTIN_NO_MOST).
struct BuiltinArgumentRange {
    int32_t least = 0;
    int32_t most = 0;
};
constexpr int32_t BUILTIN_NO_MOST = -1;
// The range of a built-in registered with that count: the arguments its signature names (optional
// ones in brackets widen it, "..." lifts the bound), which are those it reads even where the
// registered count differs; the registered count alone without a signature; none for one that takes
// any number (FUNCTION_ANY_ARGS).
bool Function_ArgumentRange(const BuiltinSignature* signature, int32_t registeredCount, BuiltinArgumentRange& range);
// "3", "4-5" or "2 or more".
std::string Function_ArgumentRangeText(const BuiltinArgumentRange& range);
// Whether the built-in belongs to the families a first game uses (drawing, instances, input,
// audio, files, ds_*, maths, strings, rooms), whose signatures are complete and described.
bool Function_IsFirstGameBuiltin(std::string_view name);
