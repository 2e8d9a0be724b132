#pragma once
// Plain-language reasons why a game file cannot be played, told to the player before the loader
// would report them as a script error: a path that names no readable file, or bytes whose container
// header does not match the file (the loader takes any four bytes in front of a matching length).

#include <cstdint>
#include <string>

// Why the path cannot be opened and read whole as a game file ("it does not exist", "it is a
// folder", "it is not a regular file", too large...); empty when it can be.
std::string GameFile_OpenProblem(const char* path);
// Why the bytes are not a game data file ("it is empty", ...); empty when the container holds.
std::string GameFile_ContainerProblem(const uint8_t* data, uint32_t size);
