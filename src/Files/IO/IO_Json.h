#pragma once
// Script values and ds_maps to JSON text and back, through json-c. Numbers are written by our own
// writer so that each reads back as the same double; 64-bit integers that a double cannot hold
// travel as "@i64@<hex>$i64$" strings; a map, list, array or struct met again inside itself, or
// nested deeper than kJsonMaxDepth, is written as null.

#include <cstdint>

struct RValue;

constexpr int32_t kJsonMaxDepth = 512;

// Under "DsMutex": when the id names a map, *text becomes its JSON text (a new block of the
// tracked allocator, the old one freed); otherwise *text is left as it was.
void DsMap_WriteJsonString(int32_t id, char** text);
// Parses the JSON text; with -1 builds a new map from its object and returns the new id, else fills
// the map of the id and returns -1. -1 when the text does not parse or is not an object.
int32_t DsMap_ReadJsonString(const char* text, int32_t id);

// The value's JSON text (a new block of the tracked allocator, the caller frees it).
char* Json_ValueToText(const RValue* value);
// The value of a JSON text: objects become structs, arrays arrays, null a null pointer. False, with
// out left undefined, when the text does not parse or is only null.
bool Json_TextToValue(RValue* out, const char* text);
// json_decode of a text: a JSON object becomes a new map; an array, or any other text, becomes the
// value under the key "default" of a new map. The new map's id, or -1.
int32_t Json_DecodeText(const char* text);
