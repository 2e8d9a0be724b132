#pragma once
// The large game the start-up and builder benchmarks share: 15,000 scripts of about 5 KB of
// bytecode each (about 80 MB of code), as a folder for mkgame. The room's creation code ends the
// game before its first frame.

#include <filesystem>
#include <string>

// Writes text to the file at path.
void WriteBenchFile(const std::filesystem::path& path, const std::string& text);

// The room whose creation code "rm_only_create" ends the game, as the "rooms" member of game.json.
std::string EndingRoom();
// The code of "rm_only_create".
extern const char* const kEndingRoomCode;

// Scripts as compiled code has them: locals and instance variables, constants, strings and calls of
// other scripts. The room's code that ends the game comes before the scripts in the file, or after
// them when endLast is set (the references of the whole file are then linked before it runs).
void MakeScriptsGame(const std::filesystem::path& folder, bool endLast);
