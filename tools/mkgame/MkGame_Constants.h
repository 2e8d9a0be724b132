#pragma once
// The language's named constants that a game's code may use in place of numbers: key codes
// (vk_), mouse buttons (mb_), colours (c_), text alignment (fa_) and the special instance ids.

#include <cstdint>
#include <optional>
#include <string_view>
#include <map>
#include <string>

// The value of a named constant; nothing for a name that is not one.
std::optional<int64_t> MkGameConstant(std::string_view name);

// Every named constant with its value, by name.
std::map<std::string, int64_t> MkGameConstants();
