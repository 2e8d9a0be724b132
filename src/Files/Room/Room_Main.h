#pragma once
// The room table: one template per room of the game file ("ROOM" chunk), with the rooms' names,
// the room order of the general settings, the last used instance and tile ids, the run-time
// rooms kept per index, and the rooms that scripts add, duplicate and assign.
//
// ROOM body: u32 count, count u32 file offsets (0: no room at that index). Entry (96 bytes): name,
// caption (text offsets), width, height, speed, persistent, colour, show colour, creation code
// index (-1 none), flags (bit 0 views enabled, bit 1 clear the window, bit 2 do not clear the
// display, bits 16..31 the room format version), offsets of the background, view, instance and
// tile lists, physics flag, four unread words, gravity x and y and pixels to metres (f32), the
// layer list offset (format 2 on) and the sequence list offset (format 3 on: an i32 count and count
// u32 sequence indices). Any other list is an i32 count and count u32 record offsets; records:
// background 40 bytes, view 56, instance and tile 48.

#include "Files/Room/Room_Class.h"
#include "Files/Object/Object_IdMap.h"

#include <cstdint>
#include <vector>

struct FormChunk;

// Deletes every template and run-time room, empties the tables and resets the display settings
// kept with the rooms (before a game file's chunks are read).
void Room_Init();
// The "ROOM" loader. Bad data is a load error; the table is then left empty.
bool Room_LoadChunk(const FormChunk& chunk);
// The room order from the general settings (u32 count, then the indices); false when they do not
// fit the given bytes.
bool Room_LoadOrder(const uint8_t* order, uint32_t count);
// Releases every room, the order and the names, and forgets the current room (shutdown).
void Room_Free();
bool Room_Prepare();

CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
// "<undefined>" for an index without a room.
const char* Room_GetName(int32_t index);
uint32_t Room_Count();
uint32_t Room_CountExisting();
int32_t Room_FindByName(const char* name);
int32_t Room_Find(const CRoom* room);
// The order's first and last entries; -1 for an empty order.
int32_t Room_First();
int32_t Room_Last();
// The neighbour of a room in the order; -1 when the order has fewer than 2 entries or does not list
// the room.
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);

// room_add: an empty template named "__newroom<index>"; its index.
int32_t Room_Add();
// room_duplicate: a template copied from the source with records of its own; -1 without source.
int32_t Room_Duplicate(int32_t source);
// room_assign: the target index gets a new template copied from the source; false when either
// index holds no room.
bool Room_Assign(int32_t target, int32_t source);

// The run-time room kept for a room index while the room persists; null when none.
CRoom* Room_GetRunning(int32_t index);
// Keeps the run-time room of an index, which the table then owns; the room kept before is deleted
// (null only deletes it).
void Room_SetRunning(int32_t index, CRoom* room);
// The number of slots of the run-time room table.
int32_t Room_RunningCount();
// Destroys every kept run-time room, in index order, and takes the given rooms as the table (a
// null entry is an empty slot); the table owns them from here and the vector is left empty.
void Room_ReplaceRunning(std::vector<CRoom*>& rooms);

int32_t Room_GetLastInstanceId();
void Room_SetLastInstanceId(int32_t id);
// The next instance id: the last used id plus one, which becomes the last used id.
int32_t Room_NewInstanceId();
int32_t Room_GetLastTileId();
void Room_SetLastTileId(int32_t id);

// The persistent instances carried from the room that ends to the next one (filled by room end,
// consumed by room start); a room torn down in between detaches them first.
extern std::vector<CInstance*> Room_CarriedInstances;
// True when the instance is on one of the room's lists.
bool Room_Holds(const CRoom* room, const CInstance* instance);
