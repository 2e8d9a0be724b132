#pragma once
// The engine's own registry of built-in functions, asked whether a name is one of them.

#include <optional>
#include <string>
#include <vector>

struct BuiltinArgumentRange;

// Fills the registry with every family, once.
void MkGameRegisterBuiltins();
bool MkGameIsBuiltin(const std::string& name);
// The arguments a call of the built-in may pass; false for one that takes any number, one without a
// signature (the compiler's own) and a name that is none.
bool MkGameBuiltinArguments(const std::string& name, BuiltinArgumentRange& range);
// The names a game may call: every built-in but the compiler's own ("@@...").
const std::vector<std::string>& MkGameBuiltinNames();

// The reference of every built-in, by family, with the named constants: the text of
// "docs/builtins.md".
std::string MkGameBuiltinReference();
// Its part on the built-in variables: each with instance or global, array, read-only, what it holds.
std::string MkGameVariableReference();
