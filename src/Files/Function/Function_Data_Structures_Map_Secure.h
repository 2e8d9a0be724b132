#pragma once
// The machine key of secure map data: 80 lowercase hexadecimal characters made from the machine's
// identifier, rebuilt on every save and load.

#include <cstddef>

constexpr size_t kDsMachineKeyLength = 80;

// The key in a new terminated block of the tracked allocator; the caller frees it.
char* BuildDsMachineKey();
// The key that a machine of the given identifier has (null or empty: as one that cannot be read).
char* BuildDsKeyFromMachineId(const char* machineId);
// Whether the first 80 characters of the text are the key of this machine.
bool DsMachineKeyMatches(const char* text);
