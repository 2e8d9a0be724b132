#pragma once
// How the engine's other subsystems and native extensions make and fill ds_maps by id: the maps of
// asynchronous events (HTTP, sockets, buffers, extensions) and the ds_map entry points handed to
// native code. Keys and values are copied; callers keep their texts.

#include <cstdint>

struct RValue;

// A new map of 256 buckets holding count (key text, number, value text or null) triples, each as
// a string key with a string value when the text is given, else with the number; of two equal
// keys the first wins. Stored in the lowest free slot, whose id is the result; -1 (and no map)
// when the table cannot grow. CreateDsMap(0) makes an empty map.
int32_t CreateDsMap(int32_t count, ...);
// ds_map_create without arguments; a C symbol, as native libraries find it by name.
extern "C" int32_t CreateEmptyDsMap();
// Destroys the map of the id as ds_map_destroy does; an id that names no map does nothing.
void DestroyDsMap(int32_t id);

// Under "DsMutex": adds a new string key with the value to the map of the id; true when added,
// false when the key was present or the id names no map.
bool DsMapAddString(int32_t id, const char* key, const char* value);
bool DsMapAddDouble(int32_t id, const char* key, double value);
bool DsMapAddInt64(int32_t id, const char* key, int64_t value);
bool DsMapAddRValue(int32_t id, const char* key, const RValue* value);
// The same with a number key.
bool DsMapAddDoubleKeyDouble(int32_t id, double key, double value);
bool DsMapAddDoubleKeyString(int32_t id, double key, const char* value);

// false when the key text is null or the id names no map; else adds the pair (a present key keeps
// its value) and answers true.
bool DsMapAddDoubleChecked(int32_t id, const char* key, double value);
bool DsMapAddStringChecked(int32_t id, const char* key, const char* value);
bool DsMapAddBoolChecked(int32_t id, const char* key, bool value);

// Native entry points. A map id that names no map raises "Data structure with index does not
// exist." unless the row says otherwise; a present key leaves the map unchanged.
// ds_map_add_list for native callers: the list id must name a live list, else "Invalid list
// index for value".
void DsMapAddList(int32_t mapId, const char* key, int32_t listId);
void DsMapClear(int32_t id);

// Entry points native libraries find by name in the executable (C symbols).
extern "C" {
// Under "DsMutex": adds copies of the pair; false when the key is present. A bad id raises "Data
// structure with index %d, does not exist" and gives false.
bool DsMapAddRValues(int32_t id, const RValue* key, const RValue* value);
// Under "DsMutex": adds a new string key with the value (a number for a double or an int, an int64,
// a ptr, a new string, a copy of the value); a bad id raises "Data structure with index does not
// exist.".
void DsMapAddDoubleById(int32_t id, const char* key, double value);
void DsMapAddIntById(int32_t id, const char* key, int32_t value);
void DsMapAddInt64ById(int32_t id, const char* key, int64_t value);
void DsMapAddPtrById(int32_t id, const char* key, void* value);
void DsMapAddStringById(int32_t id, const char* key, const char* value);
void DsMapAddRValueById(int32_t id, const char* key, const RValue* value);
}
