#pragma once
// The background table as the world reads it: every background and tile set of the run by index
// (empty slots allowed), their names and the name map behind Background_Find. Loading, run-time
// backgrounds and textures fill and empty it from above (Background_Main.h); rooms and tilemaps
// only look backgrounds up.

#include "Files/Asset/Asset_Table.h"

#include <cstdint>

class CBackground;

using BackgroundTable = AssetTable<CBackground, SharedName::LowestSlot>;

// The one table of the run.
BackgroundTable& Background_Table();

// The record, or null (index outside the table or empty slot).
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
// The name, or "<undefined>" for a missing background.
const char* Background_GetName(int32_t index);
// The lowest index holding a record of that name (compared byte for byte), or -1.
int32_t Background_Find(const char* name);
int32_t Background_Count();
