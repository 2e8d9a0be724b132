#pragma once
// The chunk dispatcher: walks the game file's chunks and hands each to its loader, in the file's
// order, between the load's preparations (defaults, emptied tables, the global objects) and the
// check of the loaded code.

#include <cstdint>

// Prints "LoadGameData()" and dispatches the chunks of the file read by RunnerLoadGame, then
// verifies the game's code.
bool LoadGameData();
// The chunk dispatcher. False for null data, a container or chunk table that does not fit the
// data, a chunk whose loader reported bad data (the walk stops there), or an unrecognised tag
// (reported; the walk goes on). The data must stay valid while the game runs.
bool ProcessGameChunks(uint8_t* data, uint32_t size);
// Empties the tables kept from the chunks, which point into a game file about to be freed.
void Runner_ClearChunkTables();
