#pragma once
// Files of the current directory that start-up moves into subdirectories.

#include <string>
#include <vector>

namespace host {
// Names of the entries of the current directory that hold the character and may be moved: regular
// files (no links, directories or devices) that the owner may write and whose names do not start
// with '.'. Only the entries whose names hold it are looked at.
std::vector<std::string> ListMovableFilesWith(char mark);
bool IsMovableFile(const char* name);
// Moves the file `name` of the current directory to parts[0]/parts[1]/.../parts[n-1], creating
// each missing directory level on the way. Every level must be a real directory (symbolic links
// are never followed) and an existing entry is never replaced. Parts must be plain names (no
// separator, not empty, "." or ".."). True when the file moved.
bool MoveIntoDirectories(const char* name, const std::vector<std::string>& parts);
} // namespace host
