#pragma once
// The ds_list id table (DS_SlotTable.h).

#include "Files/Support/DS_SlotTable.h"

#include <cstdint>

class CDS_List;

DsSlotTable<CDS_List>& DsListTable();

// The lowest free slot (or a new one), left empty for the caller to fill; -1 when the table
// cannot grow.
int32_t AllocDsListIndex();
// A new empty list in the lowest free slot; -1 when the table cannot grow.
int32_t CreateDsList();
// Destroys the list of the id and empties its slot; false when the id names no list.
bool DestroyDsList(int32_t id);

// The list of the id; an id that names no list raises "Data structure with index does not
// exist." and gives null.
CDS_List* GetDsList(int32_t id);
// The size of the list of the id; a bad id raises the same error and gives 0.
int32_t GetDsListSize(int32_t id);
