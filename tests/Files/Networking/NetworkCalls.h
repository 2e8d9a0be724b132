#pragma once
// Short forms of the built-in calls and checks the socket tests repeat.

#include "support/BuiltinHarness.h"

#include <string>
#include <vector>

// The call's number result.
int32_t Call(const char* name, const std::vector<BuiltinArg>& args);
// Whether one of the lines holds the text.
bool Has(const std::vector<std::string>& lines, const std::string& text);
// The port a server of the table listens on.
int ServerPort(int32_t id);
// The local port of a socket of the table.
int SocketPort(int32_t id);
