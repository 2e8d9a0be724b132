#pragma once
// The engine's own registry of built-in functions, asked whether a name is one of them.

#include <string>

// Fills the registry with every family, once.
void MkGameRegisterBuiltins();
bool MkGameIsBuiltin(const std::string& name);

// The reference of every built-in, by family, with the named constants: the text of
// "docs/builtins.md".
std::string MkGameBuiltinReference();
