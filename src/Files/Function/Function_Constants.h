#pragma once
// The language's named constants, by family: the numbers that built-ins and events take in place
// of names (key codes, mouse buttons, colours, alignments, event types, data-structure and buffer
// kinds, audio falloff models, particle shapes and effects, special instance ids). The compiler
// side (mkgame) writes their values into code; the reference of built-ins lists them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NamedConstant {
    std::string name;
    int64_t value;
};

struct ConstantFamily {
    std::string title;       // the prefix its names share ("vk_"), or a title where they share none
    std::string description; // one line: what the numbers are for
    std::vector<NamedConstant> constants;
};

// Every family, in the order the reference lists them.
const std::vector<ConstantFamily>& Function_ConstantFamilies();

// The value of a named constant; nothing for a name that is not one.
std::optional<int64_t> Function_ConstantValue(std::string_view name);
