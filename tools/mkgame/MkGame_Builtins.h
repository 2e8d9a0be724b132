#pragma once
// The engine's own registry of built-in functions, asked whether a name is one of them.

#include <string>

bool MkGameIsBuiltin(const std::string& name);
