#pragma once
// Event types and subtypes by name, as game.json may write them ("Step" and "Begin", "Other" and
// "User Defined 0"): names are matched without regard to case.

#include <cstdint>
#include <optional>
#include <string>

std::optional<int32_t> MkGameEventType(const std::string& name);
// Why no event type has the name, for an error message: the known types, and the type and subtype
// to write when the name is a subtype's ("Draw GUI").
std::string MkGameEventTypeHint(const std::string& name);
// The subtype of the named event of the type; none when the type has no such name.
std::optional<int32_t> MkGameEventSubtype(int32_t type, const std::string& name);
// The README's table of names, for error messages: the names the type accepts, comma-separated.
std::string MkGameEventSubtypeNames(int32_t type);

constexpr int32_t kEventCollision = 4;
