#pragma once
// stand-in: the least of the JSON conversion of ds_maps that the secure save and load of maps
// call, until the file functions bring json_encode and json_decode with the rest of it. Numbers,
// texts, booleans, 32- and 64-bit integers, arrays and nested maps and lists travel; structs and
// the other kinds are written as null.

#include <cstdint>

// Under "DsMutex": when the id names a map, *text becomes its JSON text (a new block of the
// tracked allocator, the old one freed); otherwise *text is left as it was.
void DsMap_WriteJsonString(int32_t id, char** text);
// Parses the JSON text; with -1 builds a new map from its object and returns the new id, else fills
// the map of the id and returns -1. -1 when the text does not parse or is not an object.
int32_t DsMap_ReadJsonString(const char* text, int32_t id);
