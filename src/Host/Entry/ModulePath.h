#pragma once
// Where the running executable lives.

#include <string>

namespace host {
// Full path of the running executable, or empty when it cannot be read.
std::string GetModulePath();
} // namespace host
