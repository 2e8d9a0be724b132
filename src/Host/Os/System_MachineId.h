#pragma once
// An identifier of this machine for games. The system's machine id is confidential, so games get
// an id derived from it with a keyed hash under the engine's own application id: stable for the
// machine, the same for every game, and no way back to the system's id.

#include <cstddef>
#include <string>

namespace host {
// From /etc/machine-id, else /var/lib/dbus/machine-id (or the files set below); false when
// none holds a valid id.
bool MachineId(std::string* id);
// Makes MachineId read the given files (copied) in place of the system's; a count of 0 puts the
// system's files back. For tests of what games see on machines with and without an id.
void SetMachineIdSources(const char* const* paths, size_t count);
// The same from the first of the given files that holds 32 hexadecimal digits. The result has the
// form "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" (lower case).
bool MachineIdFromFiles(const char* const* paths, size_t count, std::string* id);
} // namespace host
