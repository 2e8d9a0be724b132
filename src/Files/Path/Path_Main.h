#pragma once
// The path table: paths loaded from the "PATH" chunk and those the game adds, each with its name.
// Slots are never compacted, so a path index stays valid when another path is deleted.

#include "Files/Path/Path_Class.h"

#include <cstdint>

struct FormChunk;

// Fills the table from the chunk; false with a load error when an entry does not fit the file.
bool Path_LoadChunk(const FormChunk& chunk);
void Path_Init();
// Deletes every path (before the game file's chunks are read, and at shutdown).
void Path_Clear();
void Path_Free();

// A new empty path named "__newpath<index>"; returns its index.
int32_t Path_Add();
// A copy of path index under a new name; -1 unless index holds a path.
int32_t Path_Duplicate(int32_t index);
// Copies source into target (creating the path in an empty target slot); false when either index
// is unusable, and with a run-time error when they are the same.
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);

// The path or null (index outside the table or empty slot).
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
// The name, "<undefined>" when index holds no path.
const char* Path_GetName(int32_t index);
// The first index holding a path of that name, -1 when none.
int32_t Path_Find(const char* name);
// Control point index of path, or (0, 0, speed 1) when there is none.
const PathPoint& Path_GetPoint(const CPath* path, int32_t index);
// Slots holding a path.
int32_t Path_CountExisting();
int32_t Path_Count();
