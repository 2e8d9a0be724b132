#pragma once
// "did you mean" hints: the known names nearest to a name that matched none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CodeTable;

// "; did you mean snd_hit?" (or "a, b or c?" for several as near), or "" when no known name is
// near: a few letters apart (none for a name of one or two), counted without case, a swap of two
// neighbours being one.
std::string MkGameDidYouMean(std::string_view name, const std::vector<std::string_view>& known);

// The names of every code entry of the table, in code-index order; they point into the table.
std::vector<std::string_view> MkGameEntryNames(const CodeTable& code);

// Adds a known name, or nothing for an asset without one.
inline void MkGameAddName(std::vector<std::string_view>& names, const std::string& name)
{
    names.push_back(name);
}
inline void MkGameAddName(std::vector<std::string_view>& names, const std::optional<std::string>& name)
{
    if (name)
        names.push_back(*name);
}
